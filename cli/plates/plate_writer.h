// Writing a rendered plate: every part the format holds, encoded as
// output_encoding.h describes.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

#include "cli/plates/output_settings.h"
#include "cli/plates/plate.h"

namespace vozezuva::cli::plates {

// Writes the plate (its first part as rendered, and its other parts) to
// `writePath` in the format that `formatPath`'s extension names (the two
// differ while writing to a temporary file). Returns the warnings about what
// the format could not hold. Throws RuntimeFailure.
std::vector<std::string> writePlateFile(const std::string &formatPath, const std::string &writePath,
                                        const Plate &plate, const OutputSettings &settings);

// The file's bytes, encoded in memory, so that no image library writes to disk.
// Returns false (and `bytes` empty) for the formats whose writers cannot
// encode to memory, and for files of several parts. Throws RuntimeFailure.
bool encodePlate(const std::string &formatPath, const Plate &plate, const OutputSettings &settings,
                 std::vector<unsigned char> &bytes, std::vector<std::string> &warnings);

// The plate written through a temporary file renamed over `path` when
// complete, every step checked (atomic_output.h), encoded in memory where the
// format's writer can (else by writePlateFile into a private folder): a failed
// write leaves nothing behind.
std::vector<std::string> writePlateAtomically(const std::string &path, const Plate &plate,
                                              const OutputSettings &settings);

}  // namespace vozezuva::cli::plates
