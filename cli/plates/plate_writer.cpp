/*
 * Encodes a plate and writes it through an OpenImageIO writer, either into memory or straight to a
 * file. writePlateAtomically tries encodePlate first and falls back to writePlateFile when that
 * returns false. Both create the writer, encode for it and hand the result to writeParts, which
 * does the opening, writing and closing.
 */
#include "cli/plates/plate_writer.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <memory>

#include "cli/cli_error.h"
#include "cli/io/atomic_output.h"
#include "cli/plates/output_encoding.h"

namespace vozezuva::cli::plates {
namespace {

// Keeps a library message on one line: "a\nb\n" becomes "a b". A message that is empty or only
// blanks and newlines becomes "unknown error".
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "unknown error" : text;
}

}  // namespace

namespace {

// Writes the encoded parts through `output` into `writePath` (a file name, or
// the name the writer is told while it writes into memory).
void writeParts(OIIO::ImageOutput &output, const std::string &formatPath,
                const std::string &writePath, const Plate &plate, const EncodedPlate &encoded) {
    // Reads the writer's error at the moment of failure, and names formatPath so that a temporary
    // file's name does not reach the user.
    const auto fail = [&] {
        throw RuntimeFailure("cannot write " + formatPath + ": " + oneLine(output.geterror()));
    };
    const int parts = static_cast<int>(encoded.headers.size());
    // A file of several parts has to be opened with all its headers at once; the later parts are
    // then begun one at a time with AppendSubimage.
    const bool opened = parts > 1 ? output.open(writePath, parts, encoded.headers.data())
                                  : output.open(writePath, encoded.headers.front());
    if (!opened) fail();
    // The first part's pixels come from the encoded copy, the later ones from the plate itself.
    if (!output.write_image(headerOf(encoded.image).format, encoded.image.localpixels())) fail();
    for (int part = 1; part < parts; ++part) {
        // Header 0 belongs to the first part, so header 1 goes with otherParts[0]. There must be
        // no more headers than otherParts plus one.
        const OIIO::ImageBuf &pixels = plate.otherParts[part - 1];
        if (!output.open(writePath, encoded.headers[part], OIIO::ImageOutput::AppendSubimage) ||
            !output.write_image(headerOf(pixels).format, pixels.localpixels())) {
            fail();
        }
    }
    // Closing can still write buffered data, so its failure counts as a failed write.
    if (!output.close()) fail();
}

std::unique_ptr<OIIO::ImageOutput> createOutput(const std::string &formatPath) {
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(formatPath);
    if (!output) {
        // No writer exists to ask here, so the message comes from the library's global error.
        throw RuntimeFailure("cannot write " + formatPath + ": " + oneLine(OIIO::geterror()));
    }
    return output;
}

}  // namespace

std::vector<std::string> writePlateFile(const std::string &formatPath, const std::string &writePath,
                                        const Plate &plate, const OutputSettings &settings) {
    std::unique_ptr<OIIO::ImageOutput> output = createOutput(formatPath);
    // Encoding comes before the file is opened, so a plate that cannot be encoded leaves writePath
    // untouched.
    const EncodedPlate encoded = encodeForOutput(formatPath, *output, plate, settings);
    writeParts(*output, formatPath, writePath, plate, encoded);
    return encoded.warnings;
}

bool encodePlate(const std::string &formatPath, const Plate &plate, const OutputSettings &settings,
                 std::vector<unsigned char> &bytes, std::vector<std::string> &warnings) {
    bytes.clear();
    std::unique_ptr<OIIO::ImageOutput> output = createOutput(formatPath);
    // Asked before encoding, so a format without memory output costs no wasted work; the next test
    // needs the encoded headers.
    if (!output->supports("ioproxy")) return false;
    const EncodedPlate encoded = encodeForOutput(formatPath, *output, plate, settings);
    // OpenImageIO's writers open several parts at once by file name only, and
    // its TIFF writer loses the image's directory in memory when the header
    // carries tags written out of line (an ICC profile): those go to the file.
    if (encoded.headers.size() > 1 || std::string(output->format_name()) == "tiff") return false;
    OIIO::Filesystem::IOVecOutput memory(bytes);
    // The proxy has to be set before the writer is opened, which writeParts does.
    if (!output->set_ioproxy(&memory)) {
        throw RuntimeFailure("cannot write " + formatPath + ": " + oneLine(output->geterror()));
    }
    writeParts(*output, formatPath, formatPath, plate, encoded);
    warnings = encoded.warnings;
    return true;
}

std::vector<std::string> writePlateAtomically(const std::string &path, const Plate &plate,
                                              const OutputSettings &settings) {
    std::vector<std::string> warnings;
    writeEncodedAtomically(path, [&](const std::string &file, OIIO::Filesystem::IOProxy &memory) {
        std::vector<unsigned char> bytes;
        if (encodePlate(path, plate, settings, bytes, warnings)) {
            memory.write(bytes.data(), bytes.size());
        } else {
            // encodePlate leaves warnings alone when it returns false, so they are taken from this
            // second encoding.
            warnings = writePlateFile(path, file, plate, settings);
        }
    });
    return warnings;
}

}  // namespace vozezuva::cli::plates
