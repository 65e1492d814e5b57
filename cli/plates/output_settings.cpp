/*
 * Turns the text of the output options into values for OutputSettings, or throws UsageError. Pixel
 * types and PNG filters are matched against tables, which also supply the names listed in the
 * errors. A compression is checked in two steps: parseCompression tests its shape and keeps the
 * text, and pngLevel reads that text again once the output is known to be PNG.
 */
#include "cli/plates/output_settings.h"

#include <OpenImageIO/strutil.h>

#include <array>
#include <cctype>

#include "cli/cli_error.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli::plates {
namespace {

struct NamedType {
    const char *name;
    OIIO::TypeDesc type;
    int bits;  // the bits per sample the file gets; 0: the type's own
};

const std::array<NamedType, 7> kPixelTypes = {{
    {"uint8", OIIO::TypeDesc::UINT8, 0},
    {"uint10", OIIO::TypeDesc::UINT16, 10},
    {"uint12", OIIO::TypeDesc::UINT16, 12},
    {"uint16", OIIO::TypeDesc::UINT16, 0},
    {"uint32", OIIO::TypeDesc::UINT32, 0},
    {"half", OIIO::TypeDesc::HALF, 0},
    {"float", OIIO::TypeDesc::FLOAT, 0},
}};

struct NamedFilter {
    const char *name;
    int mask;
};

// `all` is the other five masks combined: 0x08 | 0x10 | 0x20 | 0x40 | 0x80 = 0xF8.
const std::array<NamedFilter, 6> kPngFilters = {{
    {"none", kPngFilterNone},
    {"sub", kPngFilterSub},
    {"up", kPngFilterUp},
    {"average", kPngFilterAverage},
    {"paeth", kPngFilterPaeth},
    {"all", kPngFilterAll},
}};

template <typename Table>
std::string namesOf(const Table &table) {
    std::string names;
    for (const auto &row : table) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

}  // namespace

// Matching is exact, so "UINT8" is refused. Type and bits are set together, which lets a later
// uint16 clear the 10 left by uint10; on failure the settings stay as they were.
void parsePixelType(const std::string &option, const std::string &text, OutputSettings &settings) {
    for (const NamedType &row : kPixelTypes) {
        if (text == row.name) {
            settings.pixelType = row.type;
            settings.bitsPerSample = row.bits;
            return;
        }
    }
    throw UsageError(option + " " + text + ": no such pixel type; allowed " + namesOf(kPixelTypes));
}

std::string parseCompression(const std::string &option, const std::string &text) {
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    bool named = !name.empty();
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have in non-ASCII text.
    for (char c : name) named = named && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    // No range is checked here, since levels mean different things to different formats: zip:12
    // passes and is refused by pngLevel if the output is PNG.
    const bool levelled = colon == std::string::npos ||
                          parseInteger(std::string_view(text).substr(colon + 1)).has_value();
    if (!named || !levelled) {
        throw UsageError(option + " " + text +
                         ": not a compression; allowed NAME or NAME:LEVEL as the format names "
                         "them (zip, piz, dwaa:45, lzw, none; for PNG zip:0 to zip:9)");
    }
    return text;
}

int parseQuality(const std::string &option, const std::string &text) {
    return parseBoundedInt(option, text, 1, 100);
}

int parsePngFilter(const std::string &option, const std::string &text) {
    for (const NamedFilter &row : kPngFilters) {
        if (text == row.name) return row.mask;
    }
    throw UsageError(option + " " + text + ": no such PNG filter; allowed " + namesOf(kPngFilters));
}

// Empty gives 1, "zip" gives 6, "zip:9" gives 9, and "zip:12" or "piz" throws.
int pngLevel(const std::string &option, const std::string &compression) {
    if (compression.empty()) return kPngDefaultLevel;
    const std::size_t colon = compression.find(':');
    const std::string name = compression.substr(0, colon);
    if (!OIIO::Strutil::iequals(name, "zip") && !OIIO::Strutil::iequals(name, "deflate")) {
        throw UsageError(option + " " + compression +
                         ": PNG has no such compression; allowed zip or zip:0 to zip:9");
    }
    if (colon == std::string::npos) return 6;  // zlib's own default
    const std::optional<int64_t> level = parseInteger(std::string_view(compression).substr(colon + 1));
    if (!level || *level < 0 || *level > 9) {
        throw UsageError(option + " " + compression + ": PNG's zlib level is outside the valid "
                         "range; allowed zip:0 to zip:9");
    }
    return static_cast<int>(*level);
}

}  // namespace vozezuva::cli::plates
