#include "effect/registration.h"

#include <new>

#define VOZEZUVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace vozezuva::effect {

void buildRegistrationList(RegistrationList &list) {
    for (const RegistrationRow &row : kRegistrationRows) {
        list.entries.push_back(
            {kEffectNameKey, row.matchName, kEffectCategoryKey, row.entryPointName, 0});
    }
}

}  // namespace vozezuva::effect

// Called once when the host loads the module. Offers each entry until the host
// refuses one; the refusal code is the result and later entries are not offered.
VOZEZUVA_EXPORT HostError PluginDataEntryFunction(void *hostPointer,
                                                  RegistrationCallback callback) {
    using namespace vozezuva::effect;
    try {
        RegistrationList list;
        buildRegistrationList(list);
        HostError result = HOST_ERROR_NONE;
        for (const RegistrationEntry &entry : list.entries) {
            if (result != HOST_ERROR_NONE) break;
            result = callback(hostPointer, entry.nameKey.c_str(), entry.matchName.c_str(),
                              entry.categoryKey.c_str(), entry.entryPointName.c_str(),
                              EFFECT_KIND_CODE, kRegistrationValue7, kRegistrationValue8,
                              entry.registrationValue);
        }
        return result;
    } catch (const std::bad_alloc &) {
        return HOST_ERROR_OUT_OF_MEMORY;
    }
}
