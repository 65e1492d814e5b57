/*
 * Finds names for the working and linear colour spaces in one process-wide OpenImageIO
 * configuration, resolves the names that files and users give, and builds the transforms between
 * them. The two space names are searched for on first use and then kept, so later calls cost no
 * lookup. Name comparisons ignore case; sameColorSpace and knownColorSpace also follow aliases,
 * while `known` looks at listed names alone.
 */
#include "cli/plates/colour/plate_color.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/strutil.h>

#include <vector>

#include "cli/cli_error.h"

namespace vozezuva::cli::plates {

OIIO::ColorConfig &colorConfig() {
    // An empty file name makes OpenImageIO read $OCIO, or use its built-in
    // transforms when that is unset.
    static OIIO::ColorConfig config("");
    return config;
}

namespace {

bool known(const std::string &name) {
    if (name.empty()) return false;
    for (const std::string &space : colorConfig().getColorSpaceNames()) {
        if (OIIO::Strutil::iequals(space, name)) return true;
    }
    return false;
}

// Empty when the role is undefined or points to a name the configuration does not list, so callers
// can test for empty and go on to their next choice.
std::string roleSpace(const char *role) {
    const char *name = colorConfig().getColorSpaceNameByRole(role);
    return name != nullptr && known(name) ? std::string(name) : std::string();
}

std::string findWorkingSpace() {
    const std::vector<std::string> names = colorConfig().getColorSpaceNames();
    for (const std::string &name : names) {
        if (sameColorSpace(name, "sRGB")) return name;
    }
    std::string candidate;
    for (const std::string &name : names) {
        if (!OIIO::Strutil::icontains(name, "srgb")) continue;
        // A texture space wins wherever it stands in the list, while the first other match only
        // waits in `candidate`: with "sRGB - Display" before "sRGB - Texture" and neither aliased
        // sRGB, the second is returned.
        if (OIIO::Strutil::icontains(name, "texture") || OIIO::Strutil::iends_with(name, "_tx")) return name;
        if (candidate.empty()) candidate = name;
    }
    if (!candidate.empty()) return candidate;
    const std::string picking = roleSpace("color_picking");
    return picking.empty() ? "sRGB" : picking;
}

std::string findLinearSpace() {
    const std::string scene = roleSpace("scene_linear");
    if (!scene.empty()) return scene;
    for (const std::string &name : colorConfig().getColorSpaceNames()) {
        if (sameColorSpace(name, "linear")) return name;
    }
    return "linear";
}

}  // namespace

const std::string &workingSpace() {
    // Initialising a function-local static is thread-safe and happens once, so the returned
    // reference stays valid and unchanged while the process runs.
    static const std::string name = findWorkingSpace();
    return name;
}

const std::string &linearSpace() {
    static const std::string name = findLinearSpace();
    return name;
}

std::string reportedColorSpace(const cli::ImageHeader &desc) {
    const std::string reported = desc.get_string_attribute("oiio:ColorSpace");
    // Readers say "Linear" and "sRGB" in OpenImageIO's words.
    if (OIIO::Strutil::iequals(reported, "linear") && !known(reported)) return linearSpace();
    if (OIIO::Strutil::iequals(reported, "srgb") && !known(reported)) return workingSpace();
    if (!reported.empty()) return reported;
    const OIIO::TypeDesc::BASETYPE type = OIIO::TypeDesc::BASETYPE(desc.format.basetype);
    const bool floating = type == OIIO::TypeDesc::HALF || type == OIIO::TypeDesc::FLOAT ||
                          type == OIIO::TypeDesc::DOUBLE;
    return floating ? linearSpace() : workingSpace();
}

std::string knownColorSpace(const std::string &name, const std::string &what) {
    OIIO::ColorConfig &config = colorConfig();
    const std::vector<std::string> names = config.getColorSpaceNames();
    for (const std::string &known : names) {
        if (OIIO::Strutil::iequals(known, name)) return known;
        for (const std::string &alias : config.getAliases(known)) {
            if (OIIO::Strutil::iequals(alias, name)) return known;
        }
    }
    throw UsageError(what + ": no colour space of that name in the " +
                     (names.empty() ? std::string("colour configuration")
                                    : "colour configuration; allowed " +
                                          OIIO::Strutil::join(names, ", ")));
}

// Only the aliases of `a` are searched, so the lookups above pass the configuration's own name
// first and the wanted word second.
bool sameColorSpace(const std::string &a, const std::string &b) {
    if (OIIO::Strutil::iequals(a, b)) return true;
    for (const std::string &alias : colorConfig().getAliases(a)) {
        if (OIIO::Strutil::iequals(alias, b)) return true;
    }
    return false;
}

OIIO::ColorProcessorHandle colorProcessor(const std::string &from, const std::string &to) {
    if (sameColorSpace(from, to)) return nullptr;
    OIIO::ColorProcessorHandle processor = colorConfig().createColorProcessor(from, to);
    if (!processor) {
        throw RuntimeFailure("cannot convert colour from " + from + " to " + to + ": " +
                             colorConfig().geterror());
    }
    // A no-op transform also becomes null, so null means that the values can stay as they are; a
    // failed conversion has already thrown.
    return processor->isNoOp() ? nullptr : processor;
}

}  // namespace vozezuva::cli::plates
