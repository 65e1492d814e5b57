#include "cli/plates/frame/module_lanes.h"

// 32-byte vectors pass between inline functions only; the ABI
// note about them on targets without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cli/plates/frame/plate_lanes.h"

#if VOZEZUVA_PLATE_LANES
#include <immintrin.h>

#include "cli/plates/colour/curve_lanes.h"
#include "cli/plates/frame/half_lanes.h"
#endif

namespace vozezuva::cli::plates {

#if VOZEZUVA_PLATE_LANES
namespace {

// Pixels held between the two passes over a piece of a row: the colour after
// unpremultiplying and alpha, 4 KB, in the first-level cache.
constexpr int kPiece = 256;

struct Piece {
    alignas(32) float colour[3][kPiece];
    alignas(32) float alpha[kPiece];
};

// unpremultiplied() (plate_pixels.h) lane by lane: colour / alpha where alpha
// is above 0, else colour / 1. (Written with the instructions themselves: clang
// passes no eight-lane vector to a function not built for AVX, even one that
// is always inlined.)
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline __m256 unpremultipliedLanes(__m256 colour, __m256 alpha) {
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_div_ps(colour, _mm256_blendv_ps(one, alpha, _mm256_cmp_ps(alpha, _mm256_setzero_ps(), _CMP_GT_OQ)));
}

// The module's pixels (alpha, red, green, blue bytes, one word each) of eight
// pixels, with quantise()'s bytes (plate_pixels.h) by other steps: the value
// above 0 and below 1 is scaled exactly as there, and the rest comes out of
// the integer packing's saturation. min(1, v) keeps NaN (vminps gives its
// second operand where either is NaN) and holds everything from 1 up to
// 255.5; below 0 (or -0) v * 255 + 0.5 truncates to at most 0, so from -0
// down to -0.5 / 255 it is 0 as quantise() has it and below that negative,
// and NaN, -infinity and the overflowing products truncate to the smallest
// integer: the packing to 16 and then 8 bits without sign saturates all of
// those to 0, and 255 stays 255. The packing leaves the bytes of pixels 0 to
// 3 (and 4 to 7) as four bytes of alpha, four of red, of green, of blue in
// each 128-bit half; one byte shuffle puts each pixel's four together.
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline __m256i levels(__m256 value) {
    const __m256 held = _mm256_min_ps(_mm256_set1_ps(1.0f), value);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(held, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

[[gnu::target("avx2,f16c"), gnu::always_inline]] inline __m256i moduleWords(__m256i alpha, const __m256 (&colour)[3]) {
    const __m256i byPixel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i alphaRed = _mm256_packs_epi32(alpha, levels(colour[0]));
    const __m256i greenBlue = _mm256_packs_epi32(levels(colour[1]), levels(colour[2]));
    return _mm256_shuffle_epi8(_mm256_packus_epi16(alphaRed, greenBlue), byPixel);
}

// The second pass over a piece: the curves, the working values, and the
// module's bytes. `kExact`: every channel's window is Exact.
template <int kChannels, bool kCurves, bool kExact>
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline void writePiece(
    const Piece &piece, int groups, const CurveLanes *const (&curve)[3], const CurveWindow *const (&window)[3],
    const ModuleRowTarget &target, int x0) {
    // Copies, so that the compiler need not read them again after each store.
    uint8_t *const bytes = target.bytes == nullptr ? nullptr : target.bytes + 4 * x0;
    const bool keep = target.working[0] != nullptr;
    float *const working[3] = {keep ? target.working[0] + x0 : nullptr, keep ? target.working[1] + x0 : nullptr,
                               keep ? target.working[2] + x0 : nullptr};
    const bool stream = target.stream;
    for (int g = 0; g < groups; ++g) {
        const int x = 8 * g;
        __m256 value[3];
        for (int c = 0; c < 3; ++c) {
            value[c] = _mm256_load_ps(piece.colour[c] + x);
            if constexpr (kExact) {
                value[c] = curve[c]->exact(value[c], *window[c]);
            } else if constexpr (kCurves) {
                value[c] = (*curve[c])(value[c], window[c]);
            }
            if (keep && stream) {
                _mm256_stream_ps(working[c] + x, value[c]);
            } else if (keep) {
                _mm256_storeu_ps(working[c] + x, value[c]);
            }
        }
        const __m256i alpha = kChannels == 4 ? levels(_mm256_load_ps(piece.alpha + x)) : _mm256_set1_epi32(255);
        if (bytes != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes + 4 * x), moduleWords(alpha, value));
    }
}

template <int kChannels, bool kAssociated, bool kCurves>
[[gnu::target("avx2,f16c")]] void pieceToModule(const half *pixels, int groups, const CurveLanes *const (&curve)[3],
                                                const ModuleRowTarget &target, int x0, Piece &piece) {
    const __m256 one = _mm256_set1_ps(1.0f);
    for (int g = 0; g < groups; ++g) {
        __m256 channel[4];
        if constexpr (kChannels == 4) {
            halfQuads(pixels + g * 32, channel);
        } else {
            halfTriples(pixels + g * 24, reinterpret_cast<__m256(&)[3]>(channel));
            channel[3] = one;
        }
        // Dividing by 1 changes no bit: where every alpha is 1, or 0 (which
        // divides by 1 too), the division is skipped.
        const __m256 byOne = _mm256_or_ps(_mm256_cmp_ps(channel[3], one, _CMP_EQ_OQ),
                                          _mm256_cmp_ps(channel[3], _mm256_setzero_ps(), _CMP_NGT_UQ));
        if (kAssociated && _mm256_movemask_ps(byOne) != 0xFF) {
            for (int c = 0; c < 3; ++c) channel[c] = unpremultipliedLanes(channel[c], channel[3]);
        }
        for (int c = 0; c < 3; ++c) _mm256_store_ps(piece.colour[c] + 8 * g, channel[c]);
        if constexpr (kChannels == 4) _mm256_store_ps(piece.alpha + 8 * g, channel[3]);
    }
    // Each channel's window from the piece in the first-level cache, one
    // channel at a time: gathering the three channels' bounds in the loop
    // above needs more registers than there are, and the spilled ones chain
    // the groups through the stack (BM_PlateToModule/threads:1 about 33 ->
    // 31 ms on one core of the build machine, shared).
    CurveWindow windows[3];
    const CurveWindow *window[3] = {};
    bool exact = true;
    if constexpr (kCurves) {
        for (int c = 0; c < 3; ++c) {
            const CurveFit fit = curve[c]->windowFor(piece.colour[c], 8 * groups, windows[c]);
            if (fit != CurveFit::Octaves) window[c] = &windows[c];
            exact = exact && fit == CurveFit::Exact;
        }
    }
    // Where every channel's window is Exact (the common case) the loop holds
    // no test for lanes left to the table.
    if (kCurves && exact) {
        writePiece<kChannels, kCurves, true>(piece, groups, curve, window, target, x0);
    } else {
        writePiece<kChannels, kCurves, false>(piece, groups, curve, window, target, x0);
    }
}

template <int kChannels, bool kAssociated, bool kCurves>
[[gnu::target("avx2,f16c")]] void rowToModule(const half *pixels, int groups, const CurveLanes *const (&curve)[3],
                                              const ModuleRowTarget &target) {
    Piece piece;
    for (int g0 = 0; g0 < groups; g0 += kPiece / 8) {
        const int x0 = 8 * g0;
        pieceToModule<kChannels, kAssociated, kCurves>(pixels + static_cast<std::size_t>(x0) * kChannels,
                                                       std::min(kPiece / 8, groups - g0), curve, target, x0,
                                                       piece);
    }
}

// The row's layout and the curves as template arguments, so that each loop
// holds only the steps it needs.
template <int kChannels>
[[gnu::target("avx2,f16c")]] void rowOfLayout(const half *pixels, bool associated, int groups,
                                              const ChannelCurves &curves, const ModuleRowTarget &target) {
    if (curves.identity()) {
        const CurveLanes *const none[3] = {};
        if (associated) {
            rowToModule<kChannels, true, false>(pixels, groups, none, target);
        } else {
            rowToModule<kChannels, false, false>(pixels, groups, none, target);
        }
        return;
    }
    const CurveLanes red(curves.curve(0), curves.table(0));
    const CurveLanes green(curves.curve(1), curves.table(1));
    const CurveLanes blue(curves.curve(2), curves.table(2));
    const CurveLanes *const curve[3] = {&red, &green, &blue};
    if (associated) {
        rowToModule<kChannels, true, true>(pixels, groups, curve, target);
    } else {
        rowToModule<kChannels, false, true>(pixels, groups, curve, target);
    }
}

}  // namespace
#endif

int halfRowToModule(const half *pixels, int channels, bool hasAlpha, bool associated, int count,
                    const ChannelCurves &curves, const ModuleRowTarget &target) {
#if VOZEZUVA_PLATE_LANES
    const bool quads = channels == 4 && hasAlpha;
    const bool triples = channels == 3;
    if (!plateLanesAvailable() || !(quads || triples) || !(curves.identity() || curves.perChannel())) return 0;
    const int groups = count / 8;
    // Streaming needs whole 32-byte lines; rows of a width that is not a
    // multiple of eight are written as they come.
    ModuleRowTarget row = target;
    for (float *working : target.working) {
        if (reinterpret_cast<std::uintptr_t>(working) % 32 != 0) row.stream = false;
    }
    if (quads) {
        rowOfLayout<4>(pixels, associated, groups, curves, row);
    } else {
        rowOfLayout<3>(pixels, false, groups, curves, row);  // no alpha: nothing to divide by
    }
    return groups * 8;
#else
    (void)pixels, (void)channels, (void)hasAlpha, (void)associated, (void)count, (void)curves, (void)target;
    return 0;
#endif
}

}  // namespace vozezuva::cli::plates
