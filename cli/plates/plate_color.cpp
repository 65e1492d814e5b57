/*
 * Answers questions about colour space names and builds the conversions between them, all from one
 * shared configuration. That configuration is created on the first call to colorConfig and lives
 * until the program ends, so a later change to the environment has no effect on it.
 */
#include "cli/plates/plate_color.h"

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

std::string reportedColorSpace(const OIIO::ImageSpec &spec) {
    const std::string reported = spec.get_string_attribute("oiio:ColorSpace");
    if (!reported.empty()) return reported;
    const OIIO::TypeDesc::BASETYPE type = OIIO::TypeDesc::BASETYPE(spec.format.basetype);
    const bool floating = type == OIIO::TypeDesc::HALF || type == OIIO::TypeDesc::FLOAT ||
                          type == OIIO::TypeDesc::DOUBLE;
    return floating ? kLinearSpace : kWorkingSpace;
}

std::string knownColorSpace(const std::string &name, const std::string &what) {
    OIIO::ColorConfig &config = colorConfig();
    const std::vector<std::string> names = config.getColorSpaceNames();
    for (const std::string &known : names) {
        // The configuration's own spelling is returned, not the caller's, so a name in other
        // capitals or an alias comes back as the main name. The first space that matches by name
        // or alias wins.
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

bool sameColorSpace(const std::string &a, const std::string &b) {
    if (OIIO::Strutil::iequals(a, b)) return true;
    // Aliases are looked up for `a`, so `b` may be one of them.
    for (const std::string &alias : colorConfig().getAliases(a)) {
        if (OIIO::Strutil::iequals(alias, b)) return true;
    }
    return false;
}

// A null result means that no conversion is needed, either because the names agree or because the
// transform does nothing. Failure throws instead, so callers can take null as "leave the pixels
// alone".
OIIO::ColorProcessorHandle colorProcessor(const std::string &from, const std::string &to) {
    if (sameColorSpace(from, to)) return nullptr;
    OIIO::ColorProcessorHandle processor = colorConfig().createColorProcessor(from, to);
    if (!processor) {
        throw RuntimeFailure("cannot convert colour from " + from + " to " + to + ": " +
                             colorConfig().geterror());
    }
    return processor->isNoOp() ? nullptr : processor;
}

}  // namespace vozezuva::cli::plates
