// The running-sum box blur behind the host's smoothing operation; smoothing.h
// states exactly what it computes.
//
// Channel planes are filtered along rows, transposed, filtered along rows again
// and transposed back, so every pass reads memory in order. Measured: about 90 ms
// for a 1920 x 1080 image on one core of an AMD EPYC, the same for g = 1, 10 and
// 100.
#include "standin/smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "standin/host_errors.h"
#include "standin/pixel_world_check.h"

namespace vozezuva::standin {

namespace {

using Plane = std::vector<uint8_t>;

// One box pass over a line of n >= 1 values: dst[i] = rounded mean of
// src[clamp(i - b) .. clamp(i + b)].
void boxLine(const uint8_t *src, uint8_t *dst, int32_t n, int32_t b) {
    const auto at = [src, n](int64_t i) -> uint32_t {
        return src[i < 0 ? 0 : (i >= n ? n - 1 : i)];
    };
    const uint32_t width = 2 * static_cast<uint32_t>(b) + 1;
    // The window around 0: b + 1 copies of the first value (itself and the clamped
    // left side), then b values to the right, the clamped ones repeating the last.
    const int32_t inside = std::min(b, n - 1);
    uint32_t sum = static_cast<uint32_t>(b + 1) * src[0];
    for (int32_t k = 1; k <= inside; ++k) sum += src[k];
    sum += static_cast<uint32_t>(b - inside) * src[n - 1];
    for (int32_t i = 0; i < n; ++i) {
        dst[i] = static_cast<uint8_t>((sum + static_cast<uint32_t>(b)) / width);
        // Slide: the value entering on the right, then the one leaving on the left
        // (added first, so the unsigned sum never dips below zero).
        sum += at(static_cast<int64_t>(i) + b + 1);
        sum -= at(static_cast<int64_t>(i) - b);
    }
}

// Three box passes over each of `lines` lines of `length` values stored one after
// the other in `values`; `scratch` is the same size. The result ends in `values`.
void threeBoxPasses(Plane &values, Plane &scratch, int32_t length, int32_t lines, int32_t b) {
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t line = 0; line < lines; ++line) {
            const std::size_t start = static_cast<std::size_t>(line) * static_cast<std::size_t>(length);
            boxLine(values.data() + start, scratch.data() + start, length, b);
        }
        std::swap(values, scratch);
    }
}

// dst (width lines of height values) = transpose of src (height lines of width).
void transpose(const Plane &src, Plane &dst, int32_t width, int32_t height) {
    constexpr int32_t kTile = 32;  // keeps both the read and the write side in cache
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    for (int32_t y0 = 0; y0 < height; y0 += kTile) {
        const int32_t y1 = std::min(height, y0 + kTile);
        for (int32_t x0 = 0; x0 < width; x0 += kTile) {
            const int32_t x1 = std::min(width, x0 + kTile);
            for (int32_t y = y0; y < y1; ++y) {
                for (int32_t x = x0; x < x1; ++x) {
                    dst[static_cast<std::size_t>(x) * h + static_cast<std::size_t>(y)] =
                        src[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
                }
            }
        }
    }
}

uint8_t *rowStart(const PixelWorld &image, int32_t y) {
    return image.pixels + static_cast<int64_t>(image.rowBytes) * y;
}

}  // namespace

int32_t smoothingBoxRadius(double g) {
    if (!(g > 0.0)) return 0;  // also NaN
    const double radius = std::floor(g + 0.5);
    if (radius >= static_cast<double>(kMaxSmoothingRadius)) return kMaxSmoothingRadius;
    return static_cast<int32_t>(radius);
}

int32_t smoothingSupport(double g) { return 3 * smoothingBoxRadius(g); }

HostError smoothColourBytes(const PixelWorld &image, double g) {
    if (pixelWorldProblem(image) != nullptr) return kHostErrorBadImage;
    const int32_t b = smoothingBoxRadius(g);
    const int32_t width = image.width;
    const int32_t height = image.height;
    if (b == 0 || width == 0 || height == 0) return 0;

    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    Plane plane(count);  // both allocated before any byte of the image changes
    Plane scratch(count);
    // Byte 0 of a pixel is alpha; 1, 2, 3 are red, green, blue.
    for (int channel = 1; channel <= 3; ++channel) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *row = rowStart(image, y);
            uint8_t *line = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int32_t x = 0; x < width; ++x) line[x] = row[static_cast<std::size_t>(x) * 4 + channel];
        }
        threeBoxPasses(plane, scratch, width, height, b);
        transpose(plane, scratch, width, height);
        std::swap(plane, scratch);
        threeBoxPasses(plane, scratch, height, width, b);
        transpose(plane, scratch, height, width);
        std::swap(plane, scratch);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *row = rowStart(image, y);
            const uint8_t *line = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int32_t x = 0; x < width; ++x) row[static_cast<std::size_t>(x) * 4 + channel] = line[x];
        }
    }
    return 0;
}

}  // namespace vozezuva::standin
