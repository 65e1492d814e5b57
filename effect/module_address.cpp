#include "effect/module_address.h"

#include <dlfcn.h>

namespace vozezuva::effect {

const void *moduleAddress() {
    Dl_info info{};
    // Any function of this module names the module; this one is as good as any.
    if (dladdr(reinterpret_cast<const void *>(&moduleAddress), &info) == 0) return nullptr;
    return info.dli_fbase;
}

}  // namespace vozezuva::effect
