// Image reading: the input is an image file, written to a file of this process
// with the extension the first byte chooses, then read the way the command
// reads its inputs (the header alone, then the whole image). A file the
// command cannot use must be refused with a one-line UsageError; anything else
// (a crash, a sanitizer report, another exception, a hang) is a fault.
//
// OpenImageIO picks the reader by the extension first and tries the others
// when that one refuses the file, so the extension only decides which reader
// sees the bytes first.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/cli_error.h"
#include "cli/io/image_file.h"
#include "fuzz/fuzz_check.h"

namespace vozezuva::fuzz {
namespace {

using cli::UsageError;

// The formats users render from; the first byte of an input picks one.
constexpr const char *kExtensions[] = {".png", ".gif", ".tga", ".bmp", ".jpg",
                                       ".tif", ".exr", ".dpx", ".ppm", ".hdr",
                                       ".sgi", ".psd", ".ico", ".dds", ".webp"};

std::string scratchPath(const char *extension) {
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
           "/vozezuva-fuzz-image-" + std::to_string(getpid()) + extension;
}

template <typename Read>
void refusedOrRead(const char *what, Read read) {
    try {
        read();
    } catch (const UsageError &error) {
        fuzzCheck(std::string(error.what()).find('\n') == std::string::npos,
                  std::string(what) + ": message of more than one line: " + error.what());
    }
}

}  // namespace
}  // namespace vozezuva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace vozezuva;
    using namespace vozezuva::fuzz;
    if (size == 0) return 0;
    const char *extension = kExtensions[data[0] % std::size(kExtensions)];
    const std::string path = scratchPath(extension);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    refusedOrRead("readImageSize", [&] {
        const cli::ImageSize header = cli::readImageSize(path);
        (void)header;
    });
    refusedOrRead("readImageFile", [&] {
        const standin::Image image = cli::readImageFile(path);
        fuzzCheck(image.width > 0 && image.height > 0, "an image without pixels was read");
        fuzzCheck(image.bytes.size() >= static_cast<std::size_t>(image.rowBytes) * image.height,
                  "image smaller than its rows");
    });
    std::remove(path.c_str());
    return 0;
}
