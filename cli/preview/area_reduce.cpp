#include "cli/preview/area_reduce.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace vozezuva::cli::preview {
namespace {

// Four channels as one value: red, green, blue (times alpha) and alpha. In
// single precision: four lanes multiply in one instruction on any x86-64, 32-bit
// integers do not.
using Lanes = float __attribute__((vector_size(16)));

// A pixel's four bytes as four lanes, and four lanes within [0, 256) as bytes:
// with SSE2 a few instructions (compilers turn a plain conversion of four bytes
// into one per byte, which cost a third of the whole reduction).
#if defined(__SSE2__)
Lanes lanes(const uint8_t *pixel) {
    int32_t word;
    std::memcpy(&word, pixel, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i spread = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return reinterpret_cast<Lanes>(_mm_cvtepi32_ps(spread));
}

void store(Lanes value, uint8_t *pixel) {
    const __m128i whole = _mm_cvttps_epi32(reinterpret_cast<__m128>(value));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
    const int32_t word = _mm_cvtsi128_si32(packed);
    std::memcpy(pixel, &word, 4);
}
#else
Lanes lanes(const uint8_t *pixel) {
    return Lanes{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2]),
                 static_cast<float>(pixel[3])};
}

void store(Lanes value, uint8_t *pixel) {
    for (int c = 0; c < 4; ++c) pixel[c] = static_cast<uint8_t>(value[c]);
}
#endif

// The frame pixels under each output pixel along one direction: the region's n
// pixels shown as m (m <= n). In units of 1/m of a frame pixel, output pixel i
// spans [i n, (i + 1) n) and frame pixel j spans [j m, (j + 1) m); a frame
// pixel's weight is the length of their overlap, and the weights under one
// output pixel sum to n. Every output pixel gets `count` weights (the most any
// has), the surplus ones 0 over the pixels that follow, so that the loop over
// them has one length; `count` frame pixels past the region's end are read as
// zero for that.
struct Taps {
    int32_t count = 0;
    std::vector<int32_t> first;     // per output pixel: its first frame pixel
    std::vector<float> weights;  // count per output pixel
};

Taps taps(int32_t n, int32_t m) {
    Taps t;
    t.count = static_cast<int32_t>((n + m - 1) / m) + 1;
    t.first.resize(static_cast<std::size_t>(m));
    t.weights.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(t.count), 0);
    for (int32_t i = 0; i < m; ++i) {
        const int64_t from = static_cast<int64_t>(i) * n;
        const int64_t to = from + n;
        const auto first = static_cast<int32_t>(from / m);
        const auto last = static_cast<int32_t>((to - 1) / m);
        t.first[static_cast<std::size_t>(i)] = first;
        for (int32_t j = first; j <= last; ++j) {
            const int64_t overlap =
                std::min(to, static_cast<int64_t>(j + 1) * m) - std::max(from, static_cast<int64_t>(j) * m);
            t.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.count) + static_cast<std::size_t>(j - first)] =
                static_cast<float>(overlap);
        }
    }
    return t;
}

// One frame row summed across into `row`, from its premultiplied pixels. The
// number of weights is a template argument where it is small (every reduction
// to no less than a third), so that the loop over them unrolls.
template <int Count>
void sumAcross(const Lanes *pixels, const Taps &across, int32_t count, Lanes *row, std::size_t outWidth) {
    const int32_t n = Count > 0 ? Count : count;
    const float *weight = across.weights.data();
    for (std::size_t ox = 0; ox < outWidth; ++ox, weight += n) {
        const Lanes *p = pixels + across.first[ox];
        Lanes sum = weight[0] * p[0];
#pragma GCC unroll 4
        for (int32_t t = 1; t < n; ++t) sum += weight[t] * p[t];
        row[ox] = sum;
    }
}

}  // namespace

// Sums in single precision are exact while they stay below 2^24 (small
// reductions, such as the tests' fixtures) and otherwise within a few parts in
// ten million of the exact ones: far below the half step of the 8-bit result.
void reduceArea(const standin::Image &frame, const FrameView &view, int32_t firstRow, int32_t endRow, uint8_t *to) {
    const Taps across = taps(view.width, view.outWidth);
    const Taps down = taps(view.height, view.outHeight);
    const auto width = static_cast<std::size_t>(view.width);
    const auto outWidth = static_cast<std::size_t>(view.outWidth);
    const Lanes zero = {0.0F, 0.0F, 0.0F, 0.0F};
    std::vector<Lanes> pixels(width + static_cast<std::size_t>(across.count), zero);
    std::vector<Lanes> row(outWidth);
    std::vector<Lanes> sums(outWidth);
    const float area = static_cast<float>(view.width) * static_cast<float>(view.height);

    // A frame row is under two output rows where they meet: the last one
    // summed across is kept for the next.
    int32_t summed = -1;
    auto sumRow = [&](int32_t y) {
        if (y == summed) return;
        summed = y;
        // The frame's bytes are alpha, red, green, blue.
        const uint8_t *from = frame.pixel(view.x, view.y + y);
        const Lanes one = {1.0F, 1.0F, 1.0F, 1.0F};
        for (std::size_t x = 0; x < width; ++x, from += 4) {
            const Lanes argb = lanes(from);
            pixels[x] = __builtin_shufflevector(argb, argb, 1, 2, 3, 0) * __builtin_shufflevector(argb, one, 0, 0, 0, 4);
        }
        switch (across.count) {
            case 2: sumAcross<2>(pixels.data(), across, 2, row.data(), outWidth); break;
            case 3: sumAcross<3>(pixels.data(), across, 3, row.data(), outWidth); break;
            case 4: sumAcross<4>(pixels.data(), across, 4, row.data(), outWidth); break;
            default: sumAcross<0>(pixels.data(), across, across.count, row.data(), outWidth); break;
        }
    };

    for (int32_t oy = firstRow; oy < endRow; ++oy, to += outWidth * 4) {
        std::fill(sums.begin(), sums.end(), zero);
        const auto o = static_cast<std::size_t>(oy);
        for (int32_t k = 0; k < down.count; ++k) {
            const float weight = down.weights[o * static_cast<std::size_t>(down.count) + static_cast<std::size_t>(k)];
            if (weight == 0.0F) continue;
            sumRow(down.first[o] + k);
            for (std::size_t ox = 0; ox < outWidth; ++ox) sums[ox] += weight * row[ox];
        }
        const Lanes areas = {area, area, area, area};
        const Lanes top = {255.0F, 255.0F, 255.0F, 255.0F};  // a sum a hair above the exact one
        for (std::size_t ox = 0; ox < outWidth; ++ox) {
            const Lanes s = sums[ox];
            if (s[3] == 0.0F) {
                std::memset(to + ox * 4, 0, 4);  // wholly transparent
                continue;
            }
            // Colours unpremultiplied, alpha as the mean; rounded to nearest.
            const Lanes value = s / __builtin_shufflevector(s, areas, 3, 3, 3, 4) + 0.5F;
            store(value < top ? value : top, to + ox * 4);
        }
    }
}

}  // namespace vozezuva::cli::preview
