// Eight half pixels of a plate row as one register per channel, for the loops
// compiled for AVX2 and F16C. Half to float is exact, so these give the values
// a one-value read gives.
#pragma once

#include "cli/plates/frame/plate_lanes.h"

#if VOZEZUVA_PLATE_LANES
#include <OpenImageIO/half.h>
#include <immintrin.h>

// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::cli::plates {

// Eight RGBA pixels (32 halves): four conversions of two pixels each, then a
// 4 x 4 transpose in each 128-bit half (unpack, shuffle), which leaves the
// pixels in the order 0 2 4 6 1 3 5 7, put right by one permute per channel.
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline void halfQuads(const half *pixels, __m256 (&channel)[4]) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const auto *source = reinterpret_cast<const __m128i *>(pixels);
    const __m256 p01 = _mm256_cvtph_ps(_mm_loadu_si128(source + 0));
    const __m256 p23 = _mm256_cvtph_ps(_mm_loadu_si128(source + 1));
    const __m256 p45 = _mm256_cvtph_ps(_mm_loadu_si128(source + 2));
    const __m256 p67 = _mm256_cvtph_ps(_mm_loadu_si128(source + 3));
    const __m256 rg0 = _mm256_unpacklo_ps(p01, p23);  // R0 R2 G0 G2 | R1 R3 G1 G3
    const __m256 ba0 = _mm256_unpackhi_ps(p01, p23);  // B0 B2 A0 A2 | B1 B3 A1 A3
    const __m256 rg4 = _mm256_unpacklo_ps(p45, p67);
    const __m256 ba4 = _mm256_unpackhi_ps(p45, p67);
    channel[0] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(rg0, rg4, _MM_SHUFFLE(1, 0, 1, 0)), order);
    channel[1] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(rg0, rg4, _MM_SHUFFLE(3, 2, 3, 2)), order);
    channel[2] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(ba0, ba4, _MM_SHUFFLE(1, 0, 1, 0)), order);
    channel[3] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(ba0, ba4, _MM_SHUFFLE(3, 2, 3, 2)), order);
}

// Eight RGB pixels (24 halves): three conversions of eight values each, then
// per channel two blends that gather its values from the three registers and
// one permute that puts them in order.
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline void halfTriples(const half *pixels,
                                                                        __m256 (&channel)[3]) {
    const __m256i redOrder = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
    const __m256i greenOrder = _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6);
    const __m256i blueOrder = _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7);
    const auto *source = reinterpret_cast<const __m128i *>(pixels);
    const __m256 v0 = _mm256_cvtph_ps(_mm_loadu_si128(source + 0));  // R0 G0 B0 R1 G1 B1 R2 G2
    const __m256 v1 = _mm256_cvtph_ps(_mm_loadu_si128(source + 1));  // B2 R3 G3 B3 R4 G4 B4 R5
    const __m256 v2 = _mm256_cvtph_ps(_mm_loadu_si128(source + 2));  // G5 B5 R6 G6 B6 R7 G7 B7
    channel[0] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x92), v2, 0x24), redOrder);
    channel[1] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x24), v2, 0x49), greenOrder);
    channel[2] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x49), v2, 0x92), blueOrder);
}

}  // namespace vozezuva::cli::plates

#pragma GCC diagnostic pop
#endif
