// Reading and writing image files as the host's 8-bit alpha, red, green, blue
// images. Whatever the file holds is converted to 8 bits per channel with no
// resampling and no colour management; grey files fill red, green and blue;
// files without alpha read as opaque. Alpha stays unassociated both ways: colour
// is neither premultiplied on the way in nor divided on the way out, so the bytes
// of an 8-bit RGBA file are exactly the bytes the plug-in sees.
//
// Reading happens in two steps that callers may use apart: readImage gives the
// file's first image as OpenImageIO holds it (its full header and its pixels in
// the file's own type), toHostImage makes the host's image of it. No buffer size
// is computed here: the ImageBuf is sized from the header the library reports,
// and every header is checked first (a size, one plane of depth 1, at least one
// channel, an alpha index inside the channels, the memory limit). A library
// exception never leaves these functions; it becomes the one-line error.
//
// These functions run the library in the calling process. The command reads
// its inputs through reader_process.h instead, which runs them in a child with
// a time limit.
#pragma once

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standin/image.h"
#include "cli/io/image_header.h"

namespace vozezuva::cli {

struct ImageSize {
    int width = 0;
    int height = 0;
};

// How much an image may hold in memory; 0 means no limit.
struct ReadLimits {
    uint64_t memoryBytes = 0;
};

// The header of the file's first image (dimensions, channels, type, metadata).
// Throws UsageError "<path>: <reason>" when it cannot be read or is refused.
cli::ImageHeader readImageHeader(const std::string &path, const ReadLimits &limits = {});

// Refuses a header the command cannot render (throws UsageError naming the path).
void checkImageHeader(const std::string &path, const cli::ImageHeader &header,
                      const ReadLimits &limits);

// The bytes one frame of this size holds while it renders: the file's pixels,
// their shuffled copy, the host's input, reduced input and output images and the
// encoded output file.
// Saturates instead of overflowing.
uint64_t frameBytes(const cli::ImageHeader &header);
uint64_t frameBytes(int width, int height);

// The first image, header and pixels, in the file's own pixel type (signed and
// double pixels as float).
OIIO::ImageBuf readImage(const std::string &path, const ReadLimits &limits = {});

// Every part of the file (EXR parts, TIFF pages) as readImage reads the first,
// and the reader's format name ("png", "openexr").
std::vector<OIIO::ImageBuf> readImageParts(const std::string &path, const ReadLimits &limits,
                                           std::string *formatName);

// The host's image of a read image. Throws UsageError naming `path`.
standin::Image toHostImage(const std::string &path, const OIIO::ImageBuf &image);

// readImageHeader's size, and readImage then toHostImage, in this process.
ImageSize readImageSize(const std::string &path);
standin::Image readImageFile(const std::string &path);

// True when the installed library can write files named like `path` (by its
// extension).
bool canWriteImageFormat(const std::string &path);

// Encodes `image` in the format that `formatPath`'s extension names: into
// `memory` when the format's writer can write to memory (nearly all can), so
// that no library writes to disk and none can end the process on a write
// error; else into the file `writePath`. Formats with alpha get four channels,
// the others red, green and blue. Returns true when it went to memory. This is
// the encoding step of writeEncodedAtomically (atomic_output.h). Throws
// RuntimeFailure.
bool encodeImage(const std::string &formatPath, const std::string &writePath,
                 OIIO::Filesystem::IOProxy &memory, const standin::Image &image);

// Writes `image` to the file `writePath` by name in the format of
// `formatPath`. Throws RuntimeFailure.
void writeImageFile(const std::string &formatPath, const std::string &writePath,
                    const standin::Image &image);

}  // namespace vozezuva::cli
