// Colour spaces through OpenImageIO's colour management: the OpenColorIO
// configuration that $OCIO names, or, when it is unset, OpenImageIO's built-in
// linear and sRGB transforms. The module's arithmetic assumes display-encoded
// values, as in a host's 8-bit sRGB project, so that is the working encoding.
#pragma once

#include <OpenImageIO/color.h>
#include <OpenImageIO/imageio.h>

#include <string>
#include "cli/io/image_header.h"

namespace vozezuva::cli::plates {

// The configuration's names for the encoding the module's bytes are in (sRGB)
// and for scene-linear light. OpenImageIO's built-in transforms call them
// "sRGB" and "linear"; an OpenColorIO configuration may call them otherwise
// ("sRGB - Texture", "ACEScg"), so they are looked up: for linear the
// scene_linear role, else a space named linear; for sRGB a space named or
// aliased sRGB, else one whose name holds "sRGB" (a texture space first),
// else the color_picking role. Where nothing fits, the built-in names.
const std::string &workingSpace();
const std::string &linearSpace();

// The configuration of the process, made once (its methods are thread-safe).
OIIO::ColorConfig &colorConfig();

// The colour space a file's values are in: what the reader reports
// (oiio:ColorSpace), else linear for half and float pixels and sRGB for
// integer ones, as compositors read them.
std::string reportedColorSpace(const cli::ImageHeader &desc);

// The configuration's name for `name` (matched without regard to case or by
// an alias). Throws UsageError naming `what` and the known spaces when there is
// no such colour space.
std::string knownColorSpace(const std::string &name, const std::string &what);

// True when the two names are one colour space of the configuration.
bool sameColorSpace(const std::string &a, const std::string &b);

// The transform between two colour spaces; null when they are the same.
// Throws RuntimeFailure when the configuration cannot convert between them.
OIIO::ColorProcessorHandle colorProcessor(const std::string &from, const std::string &to);

}  // namespace vozezuva::cli::plates
