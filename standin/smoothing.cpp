// The running-sum box blur behind the host's smoothing operation; smoothing.h
// states exactly what it computes.
//
// Each channel plane is filtered along its rows, then down all its columns at
// once with a running sum per column, so every pass reads memory in order and
// the column passes vectorise; the divisions are multiplies. Measured on one
// core of an AMD EPYC (bench/smoothing_bench.cpp, other builds running): 28 to
// 33 ms for a 1920 x 1080 image, g = 1 or 10, and 127 ms for 3840 x 2160; the
// version before it, which transposed the planes and divided, took 87 ms and
// 395 ms.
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

// n / d for every n below 256 d, d = 2b + 1, by a multiply and a shift instead
// of a division: m = ceil(2^s / d) with 2^s >= 256 d^2, so the excess
// n (m d - 2^s) / (d 2^s) stays below 1 / d and never carries the quotient past
// the next integer. A pass divides (sum + b), and sum is at most 255 d. Word is
// uint32_t where the products fit in 32 bits (d below 128: every Grain Size the
// parameter allows), which the compiler vectorises; uint64_t otherwise.
template <class Word>
struct BoxDivider {
    Word multiplier;
    int shift;

    explicit BoxDivider(uint32_t d) {
        int log2d = 0;
        while ((uint64_t{1} << log2d) < d) ++log2d;
        shift = 8 + 2 * log2d;
        multiplier = static_cast<Word>(((uint64_t{1} << shift) + d - 1) / d);
    }
    uint8_t operator()(uint32_t n) const {
        return static_cast<uint8_t>((static_cast<Word>(n) * multiplier) >> shift);
    }
};

// One box pass over a line of n >= 1 values: dst[i] = rounded mean of
// src[clamp(i - b) .. clamp(i + b)].
template <class Divide>
void boxLine(const uint8_t *src, uint8_t *dst, int32_t n, int32_t b, const Divide &divide) {
    const auto at = [src, n](int64_t i) -> uint32_t {
        return src[i < 0 ? 0 : (i >= n ? n - 1 : i)];
    };
    // The window around 0: b + 1 copies of the first value (itself and the clamped
    // left side), then b values to the right, the clamped ones repeating the last.
    const int32_t inside = std::min(b, n - 1);
    uint32_t sum = static_cast<uint32_t>(b + 1) * src[0];
    for (int32_t k = 1; k <= inside; ++k) sum += src[k];
    sum += static_cast<uint32_t>(b - inside) * src[n - 1];
    const uint32_t bias = static_cast<uint32_t>(b);
    // Slide: the value entering on the right, then the one leaving on the left
    // (added first, so the unsigned sum never dips below zero). Clamping is
    // needed only within b of either end.
    const int32_t middleEnd = static_cast<int32_t>(std::max<int64_t>(0, int64_t(n) - b - 1));
    const int32_t middleBegin = std::min(b, middleEnd);
    int32_t i = 0;
    for (; i < middleBegin; ++i) {
        dst[i] = divide(sum + bias);
        sum += at(int64_t(i) + b + 1);
        sum -= at(int64_t(i) - b);
    }
    for (; i < middleEnd; ++i) {
        dst[i] = divide(sum + bias);
        sum += src[i + b + 1];
        sum -= src[i - b];
    }
    for (; i < n; ++i) {
        dst[i] = divide(sum + bias);
        sum += at(int64_t(i) + b + 1);
        sum -= at(int64_t(i) - b);
    }
}

// One box pass down the columns of a plane of `height` rows of `width` values,
// all columns at once so the inner loop runs along memory: `sums` holds one
// running sum per column.
template <class Divide>
void boxColumns(const uint8_t *src, uint8_t *dst, std::vector<uint32_t> &sums, int32_t width,
                int32_t height, int32_t b, const Divide &divide) {
    const std::size_t w = static_cast<std::size_t>(width);
    const auto row = [src, w, height](int64_t y) {
        return src + static_cast<std::size_t>(y < 0 ? 0 : (y >= height ? height - 1 : y)) * w;
    };
    const int32_t inside = std::min(b, height - 1);
    const uint8_t *first = row(0);
    const uint8_t *last = row(height - 1);
    for (std::size_t x = 0; x < w; ++x) {
        sums[x] = static_cast<uint32_t>(b + 1) * first[x] +
                  static_cast<uint32_t>(b - inside) * last[x];
    }
    for (int32_t k = 1; k <= inside; ++k) {
        const uint8_t *r = row(k);
        for (std::size_t x = 0; x < w; ++x) sums[x] += r[x];
    }
    uint32_t *sum = sums.data();
    const uint32_t bias = static_cast<uint32_t>(b);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *entering = row(int64_t(y) + b + 1);
        const uint8_t *leaving = row(int64_t(y) - b);
        uint8_t *out = dst + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            out[x] = divide(sum[x] + bias);
            sum[x] = sum[x] + entering[x] - leaving[x];
        }
    }
}

// The six passes over one channel plane; the result ends in `plane`.
template <class Divide>
void blurPlane(Plane &plane, Plane &scratch, std::vector<uint32_t> &sums, int32_t width,
               int32_t height, int32_t b, const Divide &divide) {
    const std::size_t w = static_cast<std::size_t>(width);
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t y = 0; y < height; ++y) {
            const std::size_t start = static_cast<std::size_t>(y) * w;
            boxLine(plane.data() + start, scratch.data() + start, width, b, divide);
        }
        std::swap(plane, scratch);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxColumns(plane.data(), scratch.data(), sums, width, height, b, divide);
        std::swap(plane, scratch);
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
    Plane plane(count);  // all allocated before any byte of the image changes
    Plane scratch(count);
    std::vector<uint32_t> sums(static_cast<std::size_t>(width));
    const uint32_t d = 2 * static_cast<uint32_t>(b) + 1;
    // Byte 0 of a pixel is alpha; 1, 2, 3 are red, green, blue.
    for (int channel = 1; channel <= 3; ++channel) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *row = rowStart(image, y);
            uint8_t *line = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int32_t x = 0; x < width; ++x) line[x] = row[static_cast<std::size_t>(x) * 4 + channel];
        }
        if (d < 128) {
            blurPlane(plane, scratch, sums, width, height, b, BoxDivider<uint32_t>(d));
        } else {
            blurPlane(plane, scratch, sums, width, height, b, BoxDivider<uint64_t>(d));
        }
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *row = rowStart(image, y);
            const uint8_t *line = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int32_t x = 0; x < width; ++x) row[static_cast<std::size_t>(x) * 4 + channel] = line[x];
        }
    }
    return 0;
}

}  // namespace vozezuva::standin
