// The write side of eight half pixels of a plate row, for the loops compiled
// for AVX2 and F16C: eight values of red, green and blue (16 bits each, in
// three registers) put between each other as the pixels of an RGB row hold
// them.
#pragma once

#include "cli/plates/frame/plate_lanes.h"

#if VOZEZUVA_PLATE_LANES
#include <immintrin.h>

#include <cstdint>

namespace vozezuva::cli::plates {

// Byte shuffles that put 16-bit value i of one channel's eight where it goes in
// register `part` (values 8 part .. 8 part + 7) of eight interleaved RGB pixels;
// the places of the other channels get 0.
struct TripleShuffles {
    alignas(16) uint8_t bytes[3][3][16];  // [part][channel]
    constexpr TripleShuffles() : bytes() {
        for (int part = 0; part < 3; ++part) {
            for (int channel = 0; channel < 3; ++channel) {
                for (int place = 0; place < 8; ++place) {
                    const int value = 8 * part + place;
                    const bool own = value % 3 == channel;
                    bytes[part][channel][2 * place] = own ? static_cast<uint8_t>(2 * (value / 3)) : 0x80;
                    bytes[part][channel][2 * place + 1] = own ? static_cast<uint8_t>(2 * (value / 3) + 1) : 0x80;
                }
            }
        }
    }
};
inline constexpr TripleShuffles kTripleShuffles;

// Red, green and blue 16-bit values of eight pixels as three registers of
// interleaved RGB.
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline void interleaveTriples(const __m128i (&channel)[3],
                                                                             __m128i (&out)[3]) {
    for (int part = 0; part < 3; ++part) {
        __m128i joined = _mm_setzero_si128();
        for (int c = 0; c < 3; ++c) {
            const __m128i shuffle =
                _mm_load_si128(reinterpret_cast<const __m128i *>(kTripleShuffles.bytes[part][c]));
            joined = _mm_or_si128(joined, _mm_shuffle_epi8(channel[c], shuffle));
        }
        out[part] = joined;
    }
}

}  // namespace vozezuva::cli::plates
#endif
