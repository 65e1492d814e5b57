// Writing a rendered plate: every part the format holds, encoded as
// output_encoding.h describes.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

#include "cli/plates/output_settings.h"
#include "cli/plates/plate.h"

namespace vozezuva::cli::plates {

// Writes `image` (the plate's rendered first part) and the plate's other parts
// to `writePath` in the format that `formatPath`'s extension names (the two
// differ while writing to a temporary file). Returns the warnings about what
// the format could not hold. Throws RuntimeFailure.
std::vector<std::string> writePlateFile(const std::string &formatPath, const std::string &writePath,
                                        const Plate &plate, const OIIO::ImageBuf &image,
                                        const OutputSettings &settings);

}  // namespace vozezuva::cli::plates
