/*
 * Turns a piece of an interleaved plate row into one float array per channel, and puts changed
 * colour back into the row's own pixel type. Both directions take the same path: half pixels go
 * through loops of eight where the layout and processor allow, and a one-value loop carries on
 * from the first pixel those left, or from pixel 0 where they did not run. Nothing is kept between
 * calls: the caller owns the planes and the flags, and fills both before writing. A piece holds at
 * most kPieceWidth pixels, the length of the arrays, so longer rows have to come in pieces.
 */
#include "cli/plates/frame/pixel_planes.h"

#include <OpenImageIO/fmath.h>
#include <OpenImageIO/half.h>

#include <cstddef>
#include <type_traits>

#if VOZEZUVA_PLATE_LANES
#include <immintrin.h>
#endif

#include "cli/plates/frame/half_interleave.h"
#include "cli/plates/frame/half_lanes.h"

namespace vozezuva::cli::plates {
namespace {

// kColour false: alpha alone.
template <bool kColour, typename T>
void readPlain(const T *pixels, int channels, bool hasAlpha, int first, int count, PixelPlanes &planes) {
    // The index x counts from the start of the piece in both the pixels and the planes, so a tail
    // beginning at `first` lands right behind the groups already stored.
    for (int x = first; x < count; ++x) {
        const T *pixel = pixels + static_cast<std::size_t>(x) * channels;
        if constexpr (kColour) {
            // Integer types are scaled to 0 to 1, so a uint8_t of 255 becomes 1.0; half and float
            // keep their value.
            for (int c = 0; c < 3; ++c) planes.colour[c][x] = OIIO::convert_type<T, float>(pixel[c]);
        }
        // The fourth value is read on the strength of `hasAlpha` alone, so it may be true only
        // with at least four channels.
        planes.alpha[x] = hasAlpha ? OIIO::convert_type<T, float>(pixel[3]) : 1.0f;
    }
}

template <typename T>
void writePlain(T *pixels, int channels, int first, int count, const PixelPlanes &planes,
                const int32_t (&changed)[3][kPieceWidth]) {
    for (int x = first; x < count; ++x) {
        T *pixel = pixels + static_cast<std::size_t>(x) * channels;
        for (int c = 0; c < 3; ++c) {
            // An unchanged value is skipped, not converted back, because the round trip can lose
            // bits: a uint32_t has 32 of them and a float's significand 24.
            if (changed[c][x] != 0) pixel[c] = OIIO::convert_type<float, T>(planes.colour[c][x]);
        }
    }
}

#if VOZEZUVA_PLATE_LANES
// Eight pixels at a time (half_lanes.h), stored as arrays; without kColour
// alpha alone (the compiler leaves out the rest).
template <bool kColour>
[[gnu::target("avx2,f16c")]] void readHalfQuads(const half *pixels, int groups, PixelPlanes &planes) {
    for (int g = 0; g < groups; ++g) {
        __m256 channel[4];
        halfQuads(pixels + g * 32, channel);
        const int x = g * 8;
        if constexpr (kColour) {
            // The aligned store holds because x is a multiple of 8, so 32 bytes a step, and each
            // channel's 1024 bytes start on a 32-byte boundary.
            for (int c = 0; c < 3; ++c) _mm256_store_ps(planes.colour[c] + x, channel[c]);
        }
        _mm256_store_ps(planes.alpha + x, channel[3]);
    }
}

// Alpha is 1.
template <bool kColour>
[[gnu::target("avx2,f16c")]] void readHalfTriples(const half *pixels, int groups, PixelPlanes &planes) {
    const __m256 one = _mm256_set1_ps(1.0f);
    for (int g = 0; g < groups; ++g) {
        const int x = g * 8;
        _mm256_store_ps(planes.alpha + x, one);
        // Alpha is stored before this, so the alpha-only form leaves here without converting any
        // pixel.
        if constexpr (!kColour) continue;
        __m256 channel[3];
        halfTriples(pixels + g * 24, channel);
        for (int c = 0; c < 3; ++c) _mm256_store_ps(planes.colour[c] + x, channel[c]);
    }
}

// Eight channel flags (0 or -1) as eight 16-bit masks.
[[gnu::target("avx2,f16c")]] inline __m128i halfMasks(const int32_t *flags) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(flags));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(flags + 4));
    // Signed saturation keeps 0 as 0 and -1 as 0xFFFF. The flags have to be exactly 0 or -1: a 1
    // would pack to 0x0001, whose bytes have their top bits clear, and the blend would not take
    // the value.
    return _mm_packs_epi32(low, high);
}

// Red, green and blue 16-bit values of eight pixels as four registers of two
// RGBA pixels each, alpha 0.
[[gnu::target("avx2,f16c")]] inline void interleaveQuads(const __m128i (&channel)[3], __m128i (&out)[4]) {
    const __m128i none = _mm_setzero_si128();
    const __m128i rgLow = _mm_unpacklo_epi16(channel[0], channel[1]);  // R0 G0 .. R3 G3
    const __m128i rgHigh = _mm_unpackhi_epi16(channel[0], channel[1]);
    const __m128i baLow = _mm_unpacklo_epi16(channel[2], none);  // B0 0 .. B3 0
    const __m128i baHigh = _mm_unpackhi_epi16(channel[2], none);
    out[0] = _mm_unpacklo_epi32(rgLow, baLow);  // pixels 0 and 1
    out[1] = _mm_unpackhi_epi32(rgLow, baLow);
    out[2] = _mm_unpacklo_epi32(rgHigh, baHigh);
    out[3] = _mm_unpackhi_epi32(rgHigh, baHigh);
}

// The colour of eight half pixels of kChannels channels (3 or 4): the three
// colour channels converted, put between each other (and, with four, an alpha
// that is never written) by interleaving, and blended into the pixels' own bits
// where the flags say so. Eight pixels fill kChannels 16-byte registers.
template <int kChannels>
[[gnu::target("avx2,f16c")]] void writeHalfGroups(half *pixels, int groups, const PixelPlanes &planes,
                                                  const int32_t (&changed)[3][kPieceWidth]) {
    for (int g = 0; g < groups; ++g) {
        const int x = g * 8;
        __m128i value[3];
        __m128i mask[3];
        for (int c = 0; c < 3; ++c) {
            // The rounding mode is given in the instruction, so the result does not depend on the
            // thread's current rounding setting.
            value[c] = _mm256_cvtps_ph(_mm256_load_ps(planes.colour[c] + x), _MM_FROUND_TO_NEAREST_INT);
            mask[c] = halfMasks(changed[c] + x);
        }
        __m128i values[kChannels];
        __m128i masks[kChannels];
        // Values and masks go through the same interleaving, which puts each flag over the value
        // it belongs to. With four channels the mask's alpha places come out 0, so the plate's
        // fourth value survives the blend.
        if constexpr (kChannels == 4) {
            interleaveQuads(value, values);
            interleaveQuads(mask, masks);
        } else {
            interleaveTriples(value, values);
            interleaveTriples(mask, masks);
        }
        // For three channels, group 1 starts 24 halves, or 48 bytes, in: exactly three registers
        // on, so groups neither overlap nor leave gaps.
        auto *target = reinterpret_cast<__m128i *>(pixels + g * 8 * kChannels);
        for (int k = 0; k < kChannels; ++k) {
            const __m128i own = _mm_loadu_si128(target + k);
            _mm_storeu_si128(target + k, _mm_blendv_epi8(own, values[k], masks[k]));
        }
    }
}
#endif

template <bool kColour, typename T>
void readSome(const T *pixels, int channels, bool hasAlpha, int count, PixelPlanes &planes, Loops loops) {
    int first = 0;
#if VOZEZUVA_PLATE_LANES
    if constexpr (std::is_same_v<T, half>) {
        // Four channels without alpha go to the plain loop, which sets alpha to 1 where this one
        // would take the fourth value for it.
        if (useLanes(loops) && channels == 4 && hasAlpha) {
            readHalfQuads<kColour>(pixels, count / 8, planes);
            // For 21 pixels, 21 / 8 gives 2 groups, so the plain loop starts at 16 and does pixels
            // 16 to 20.
            first = count / 8 * 8;
        } else if (useLanes(loops) && channels == 3) {
            readHalfTriples<kColour>(pixels, count / 8, planes);
            first = count / 8 * 8;
        }
    }
#endif
    (void)loops;
    readPlain<kColour>(pixels, channels, hasAlpha, first, count, planes);
}

}  // namespace

template <typename T>
void readPlanes(const T *pixels, int channels, bool hasAlpha, int count, PixelPlanes &planes, Loops loops) {
    readSome<true>(pixels, channels, hasAlpha, count, planes, loops);
}

template <typename T>
void readAlpha(const T *pixels, int channels, bool hasAlpha, int count, PixelPlanes &planes, Loops loops) {
    readSome<false>(pixels, channels, hasAlpha, count, planes, loops);
}

template <typename T>
void writeChangedColour(T *pixels, int channels, int count, const PixelPlanes &planes,
                        const int32_t (&changed)[3][kPieceWidth], Loops loops) {
    int first = 0;
#if VOZEZUVA_PLATE_LANES
    if constexpr (std::is_same_v<T, half>) {
        // No alpha flag is needed here, unlike in reading: the fourth value keeps its bits
        // whatever it means.
        if (useLanes(loops) && channels == 4) {
            writeHalfGroups<4>(pixels, count / 8, planes, changed);
            first = count / 8 * 8;
        } else if (useLanes(loops) && channels == 3) {
            writeHalfGroups<3>(pixels, count / 8, planes, changed);
            first = count / 8 * 8;
        }
    }
#endif
    (void)loops;
    writePlain(pixels, channels, first, count, planes, changed);
}

// The templates are defined here and not in the header, so a pixel type can be used elsewhere only
// if it is instantiated in this list.
#define VOZEZUVA_PIXEL_PLANES(T)                                                                          \
    template void readPlanes<T>(const T *, int, bool, int, PixelPlanes &, Loops);                         \
    template void readAlpha<T>(const T *, int, bool, int, PixelPlanes &, Loops);                          \
    template void writeChangedColour<T>(T *, int, int, const PixelPlanes &, const int32_t (&)[3][kPieceWidth], \
                                        Loops);
VOZEZUVA_PIXEL_PLANES(uint8_t)
VOZEZUVA_PIXEL_PLANES(uint16_t)
VOZEZUVA_PIXEL_PLANES(uint32_t)
VOZEZUVA_PIXEL_PLANES(half)
VOZEZUVA_PIXEL_PLANES(float)
#undef VOZEZUVA_PIXEL_PLANES

}  // namespace vozezuva::cli::plates
