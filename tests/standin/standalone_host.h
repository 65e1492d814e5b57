// A host state of the test's own, installed as the running command, so host
// services can be called directly without any module. loadStringTable accepts
// kTestModuleAddress as the caller's load address.
#pragma once

#include "standin/effect_instance.h"
#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::testing {

inline const void *const kTestModuleAddress = reinterpret_cast<const void *>(0x7e570000);

struct StandaloneHost {
    HostOptions options;  // may be changed at any time: the state reads it live
    HostState state{options, kTestModuleAddress};
    ScopedCommand command{state};
};

}  // namespace vozezuva::standin::testing
