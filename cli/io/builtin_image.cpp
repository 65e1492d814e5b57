#include "cli/io/builtin_image.h"

#include <array>

namespace vozezuva::cli {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Two rows of six patches: the primaries and secondaries, where hue noise is
// easiest to see, then tones whose small shifts the eye notices first.
constexpr std::array<Rgb, 12> kPatches = {{
    {220, 40, 40}, {40, 180, 60}, {40, 70, 210}, {40, 200, 210}, {200, 50, 190}, {230, 210, 50},
    {240, 140, 40},   // orange
    {230, 185, 160},  // light skin
    {140, 90, 65},    // dark skin
    {120, 170, 230},  // sky
    {70, 110, 45},    // foliage
    {110, 60, 150},   // violet
}};

// Bands as fractions of the height, in 1/20ths: chart 9, hue sweep 3, ramp 3,
// grey steps 3, warm-to-cool ramp the rest.
constexpr int32_t kChartEnd = 9, kHueEnd = 12, kRampEnd = 15, kGreyEnd = 18;

// a + (b - a) * t / span rounded half up; the division floors, so a falling
// ramp rounds the same way as a rising one and reaches b exactly at t = span.
uint8_t lerpByte(int32_t a, int32_t b, int64_t t, int64_t span) {
    const int64_t twice = 2 * (b - a) * t + span;
    const int64_t divisor = 2 * span;
    const int64_t quotient = twice / divisor - (twice % divisor < 0 ? 1 : 0);
    return static_cast<uint8_t>(a + quotient);
}

// A fully saturated colour at hue position t of span (the six sectors of the
// colour wheel, linear inside each).
Rgb hueAt(int64_t t, int64_t span) {
    const int64_t scaled = t * 6 * 255 / span;  // 0 .. 6 * 255
    const int32_t sector = static_cast<int32_t>(scaled / 255);
    const auto rise = static_cast<uint8_t>(scaled % 255);
    const auto fall = static_cast<uint8_t>(255 - rise);
    switch (sector) {
        case 0: return {255, rise, 0};
        case 1: return {fall, 255, 0};
        case 2: return {0, 255, rise};
        case 3: return {0, fall, 255};
        case 4: return {rise, 0, 255};
        default: return {255, 0, sector == 5 ? fall : uint8_t{0}};
    }
}

Rgb colourAt(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int64_t band = static_cast<int64_t>(y) * 20 / height;
    const int64_t last = width > 1 ? width - 1 : 1;
    if (band < kChartEnd) {
        const int32_t column = static_cast<int32_t>(static_cast<int64_t>(x) * 6 / width);
        const int32_t row = static_cast<int32_t>(static_cast<int64_t>(y) * 2 * 20 / (height * kChartEnd));
        // A dark gap between patches, one pixel per 64 of width.
        const int32_t gap = width / 64 > 0 ? width / 64 : 1;
        const bool inGapX = static_cast<int64_t>(x) * 6 % width < static_cast<int64_t>(gap) * 6;
        const bool inGapY = static_cast<int64_t>(y) * 40 % (static_cast<int64_t>(height) * kChartEnd) <
                            static_cast<int64_t>(gap) * 40;
        if (inGapX || inGapY) return {24, 24, 24};
        return kPatches[static_cast<std::size_t>((row > 1 ? 1 : row) * 6 + column)];
    }
    if (band < kHueEnd) return hueAt(x, width);
    if (band < kRampEnd) {
        const uint8_t v = lerpByte(0, 255, x, last);
        return {v, v, v};
    }
    if (band < kGreyEnd) {
        const int32_t step = static_cast<int32_t>(static_cast<int64_t>(x) * 11 / width);
        const uint8_t v = lerpByte(0, 255, step, 10);
        return {v, v, v};
    }
    return {lerpByte(240, 30, x, last), lerpByte(120, 150, x, last), lerpByte(40, 220, x, last)};
}

uint8_t alphaAt(int32_t x, int32_t width) {
    const int32_t edge = width / 8;
    const int32_t start = width - edge;
    if (edge <= 0 || x < start) return 255;
    // Falls from 255 at the edge's first column to 0 at the image's last.
    return lerpByte(255, 0, x - start, edge > 1 ? edge - 1 : 1);
}

}  // namespace

standin::Image builtinImage(int32_t width, int32_t height) {
    standin::Image image(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb colour = colourAt(x, y, width, height);
            uint8_t *pixel = image.pixel(x, y);
            pixel[0] = alphaAt(x, width);
            pixel[1] = colour.r;
            pixel[2] = colour.g;
            pixel[3] = colour.b;
        }
    }
    return image;
}

}  // namespace vozezuva::cli
