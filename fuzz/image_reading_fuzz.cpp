// Image reading: the input is an image file, written to a file of this process
// with the extension the first byte chooses, then read the way the command's
// reader does in its worker process (the header alone, then the whole image and
// its conversion to the host's image), here in-process so that the sanitizers
// and the coverage see it. A file the
// command cannot use must be refused with a one-line UsageError; anything else
// (a crash, a sanitizer report, another exception, a hang) is a fault.
//
// Under libFuzzer each run tries only the reader its extension names
// ("try_all_readers" off; the command lets the library fall back to every
// other reader, which costs a run tens of milliseconds and leads every input
// to the same few readers), so the first byte aims the input at one reader.
//
// Several readers have faults of their own that no caller can contain
// in-process (the command reads in a worker process with a time limit):
// - DDS: some files of 146 to 162 bytes hang OpenImageIO 2.4's reader;
// - TIFF: a malformed file hits an intermittent use after free in its strip
//   decoding;
// - SGI: a malformed file makes SgiInput::read_native_scanline write through a
//   null pointer;
// - ICO: ICOInput::readimg frees memory with a delete that does not match its
//   new;
// - GIF, BMP and OpenEXR: the reader allocates what a header claims (gigabytes
//   from a few hundred bytes; the BMP reader decodes a run-length image inside
//   open()) while the file is opened, before any caller sees the header.
// Under libFuzzer their inputs are skipped unless VOZEZUVA_FUZZ_ALL_FORMATS is
// set (which also lets the library try all readers, as the command does), so
// that a run finds faults of the command and not those again. The replay of the kept inputs in
// the ordinary builds feeds every reader, as the command does.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <OpenImageIO/imageio.h>

#include "cli/cli_error.h"
#include "cli/io/image_file.h"
#include "fuzz/fuzz_check.h"

namespace vozezuva::fuzz {
namespace {

using cli::UsageError;

struct Format {
    const char *extension;
    bool faultyReader;  // skipped under libFuzzer unless VOZEZUVA_FUZZ_ALL_FORMATS is set
};

// The formats users render from; the first byte of an input picks one.
constexpr Format kFormats[] = {
    {".png", false}, {".gif", true}, {".tga", false}, {".bmp", true}, {".jpg", false},
    {".tif", true},  {".exr", true}, {".dpx", false}, {".ppm", false}, {".hdr", false},
    {".sgi", true}, {".psd", false}, {".ico", true}, {".dds", true},  {".webp", false},
};

bool allFormats() {
#if VOZEZUVA_LIBFUZZER
    static const bool all = std::getenv("VOZEZUVA_FUZZ_ALL_FORMATS") != nullptr;
    return all;
#else
    return true;
#endif
}

// One thread in the library (its pool would only add start-up work to every
// run of a tiny image), and the reader fallback as described above.
bool configureLibrary() {
    OIIO::attribute("threads", 1);
    OIIO::attribute("try_all_readers", allFormats() ? 1 : 0);
    return true;
}

// The command's memory guard, at a size for a fuzzer: a header that claims
// more is refused the way --memory-limit refuses it, before anything is
// allocated.
constexpr cli::ReadLimits kLimits{64u << 20};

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
    static const bool configured = configureLibrary();
    (void)configured;
    if (size == 0) return 0;
    const Format &format = kFormats[data[0] % std::size(kFormats)];
    if (format.faultyReader && !allFormats()) return 0;
    const char *extension = format.extension;
    const std::string path = scratchPath(extension);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    refusedOrRead("readImageHeader", [&] { cli::readImageHeader(path, kLimits); });
    refusedOrRead("readImage", [&] {
        const standin::Image image = cli::toHostImage(path, cli::readImage(path, kLimits));
        fuzzCheck(image.width > 0 && image.height > 0, "an image without pixels was read");
        fuzzCheck(image.bytes.size() >= static_cast<std::size_t>(image.rowBytes) * image.height,
                  "image smaller than its rows");
    });
    std::remove(path.c_str());
    return 0;
}
