/*
 * Looks up a variant by its exact, case-sensitive name and returns a reference into kVariants; a
 * failed search throws with the names it gathered on the way.
 */
#include "cli/options/variant.h"

#include "cli/cli_error.h"
#include "cli/options/printable_text.h"

namespace vozezuva::cli {

const Variant &parseVariant(std::string_view option, std::string_view text) {
    std::string names;
    for (const Variant &variant : kVariants) {
        if (text == variant.name) return variant;
        names += names.empty() ? variant.name : std::string(" or ") + variant.name;
    }
    throw UsageError(std::string(option) + " " + printableText(text) + ": unknown variant; allowed " +
                     names);
}

}  // namespace vozezuva::cli
