// What the module offers the host at load: two registrations of one effect that
// share display name and category and differ in match name and entry point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/effect_host.h"

namespace vozezuva::effect {

struct RegistrationEntry {
    std::string nameKey;         // "$$$/key=default display text"
    std::string matchName;       // how the host tells the variants apart
    std::string categoryKey;     // same form as nameKey
    std::string entryPointName;  // the exported function for this variant
    uint32_t registrationValue;
};

struct RegistrationList {
    std::vector<RegistrationEntry> entries;
};

// The floating-point variant is offered first.
struct RegistrationRow {
    const char *matchName;
    const char *entryPointName;
};
inline constexpr std::array<RegistrationRow, 2> kRegistrationRows = {{
    {"VARE Vozezuva2", "main_new"},
    {"VARE Vozezuva", "FilterMain"},
}};

inline constexpr const char *kEffectNameKey = "$$$/LM/Effect/Name/Vozezuva=Vozezuva";
inline constexpr const char *kEffectCategoryKey =
    "$$$/Tessaline/FiltersAndEffects/Category/NoiseAndGrain=Noise & Grain";
inline constexpr int32_t kRegistrationValue7 = 13;  // passed as they are; the host's
inline constexpr int32_t kRegistrationValue8 = 21;

// Appends the two entries, the main_new variant first.
void buildRegistrationList(RegistrationList &list);

}  // namespace vozezuva::effect
