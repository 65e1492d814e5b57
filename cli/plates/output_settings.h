// How the output file is encoded, set oiiotool's way: the pixel type (-d), the
// compression and quality, and PNG's row filter. Whatever is not set keeps what
// the input had where the output is the same format, else the format's
// default (for PNG the measured default below).
#pragma once

#include <OpenImageIO/typedesc.h>

#include <optional>
#include <string>

namespace vozezuva::cli::plates {

struct OutputSettings {
    std::optional<OIIO::TypeDesc> pixelType;         // as asked (-d)
    std::optional<OIIO::TypeDesc> defaultPixelType;  // else this; else the plate's
    int bitsPerSample = 0;    // 10 or 12 for -d uint10 / uint12 (held as uint16); 0: the type's own
    std::string compression;  // empty: as the input had it, or the format's default
    std::optional<int> quality;
    std::optional<int> pngFilter;  // libpng's filter mask
};

// PNG: zlib level 1 with the Up filter. On a noisy 3840 x 2160 RGBA frame that
// writes in 0.58 s to 1.06 s where zlib's default (level 6, every filter tried
// per row) takes 2.3 to 3.4 s, for files 0.3 % to 9 % larger (README).
inline constexpr int kPngDefaultLevel = 1;
inline constexpr int kPngFilterNone = 0x08;
inline constexpr int kPngFilterSub = 0x10;
inline constexpr int kPngFilterUp = 0x20;
inline constexpr int kPngFilterAverage = 0x40;
inline constexpr int kPngFilterPaeth = 0x80;
inline constexpr int kPngFilterAll = 0xF8;
inline constexpr int kPngDefaultFilter = kPngFilterUp;

// Each throws UsageError naming the option, the value and what is allowed.
// -d: uint8, uint10, uint12, uint16, uint32, half, float.
void parsePixelType(const std::string &option, const std::string &text, OutputSettings &settings);
// NAME or NAME:LEVEL, as OpenImageIO's writers name them (zip, piz, dwaa:45,
// lzw, none, ...; for PNG zip:0 to zip:9, the zlib level).
std::string parseCompression(const std::string &option, const std::string &text);
int parseQuality(const std::string &option, const std::string &text);
// none, sub, up, average, paeth, or all (libpng tries each per row).
int parsePngFilter(const std::string &option, const std::string &text);

// The zlib level that `compression` asks of PNG; the default when it is empty.
// Throws UsageError naming `option` for a name PNG does not have.
int pngLevel(const std::string &option, const std::string &compression);

}  // namespace vozezuva::cli::plates
