// The two registrations of the effect, by the names the command gives them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vozezuva::cli {

struct Variant {
    const char *name;       // as typed after --variant
    const char *matchName;  // the registration it selects
    const char *summary;
};

// The floating variant comes first, as the module registers it; it is the default.
// One table for the whole program (inline), so a Variant reference points into it
// wherever it came from.
inline constexpr std::array<Variant, 2> kVariants = {{
    {"float", "VARE Vozezuva2", "strengths are doubles in percent (entry point main_new)"},
    {"fixed", "VARE Vozezuva", "strengths are 16.16 fixed point (entry point FilterMain)"},
}};

// Throws UsageError naming the value and the allowed names.
const Variant &parseVariant(std::string_view option, std::string_view text);

}  // namespace vozezuva::cli
