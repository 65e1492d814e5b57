// Acquiring and releasing a host suite, with the failure reported to the user.
#pragma once

#include <cstdint>

#include "host/effect_host.h"

namespace vozezuva::effect {

// Stores the suite's function table in *suite. Without a broker, or when the host
// hands out no suite: out flag 0x100, `message` (or a built-in text when it is
// null) in returnMessage, result 516.
HostError acquireHostSuite(const HostInput &in, HostOutput &out, const char *name,
                           int32_t version, const char *message, const void **suite);

// Balances acquireHostSuite. Without a broker: the same report as above, 516.
HostError releaseHostSuite(const HostInput &in, HostOutput &out, const char *name,
                           int32_t version, const char *message);

}  // namespace vozezuva::effect
