#include "cli/plates/plate_writer.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <memory>

#include "cli/cli_error.h"
#include "cli/io/atomic_output.h"
#include "cli/plates/output_encoding.h"

namespace vozezuva::cli::plates {
namespace {

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "unknown error" : text;
}

}  // namespace

std::vector<std::string> writePlateFile(const std::string &formatPath, const std::string &writePath,
                                        const Plate &plate, const OutputSettings &settings) {
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(formatPath);
    if (!output) {
        throw RuntimeFailure("cannot write " + formatPath + ": " + oneLine(OIIO::geterror()));
    }
    const EncodedPlate encoded = encodeForOutput(formatPath, *output, plate, settings);
    const auto fail = [&] {
        throw RuntimeFailure("cannot write " + formatPath + ": " + oneLine(output->geterror()));
    };
    const int parts = static_cast<int>(encoded.specs.size());
    const bool opened = parts > 1 ? output->open(writePath, parts, encoded.specs.data())
                                  : output->open(writePath, encoded.specs.front());
    if (!opened) fail();
    if (!output->write_image(encoded.image.spec().format, encoded.image.localpixels())) fail();
    for (int part = 1; part < parts; ++part) {
        const OIIO::ImageBuf &pixels = plate.otherParts[part - 1];
        if (!output->open(writePath, encoded.specs[part], OIIO::ImageOutput::AppendSubimage) ||
            !output->write_image(pixels.spec().format, pixels.localpixels())) {
            fail();
        }
    }
    if (!output->close()) fail();
    return encoded.warnings;
}

std::vector<std::string> writePlateAtomically(const std::string &path, const Plate &plate,
                                              const OutputSettings &settings) {
    std::vector<std::string> warnings;
    writeAtomically(path, [&](const std::string &temporary) {
        warnings = writePlateFile(path, temporary, plate, settings);
    });
    return warnings;
}

}  // namespace vozezuva::cli::plates
