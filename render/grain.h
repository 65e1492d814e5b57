// The per-pixel math of Grain noise. generateGrain lays the time-blended noise
// out as an image whose colour bytes the host then smooths; combineGrain adds the
// smoothed bytes, centred on 127 and dithered, to the input's channels.
#pragma once

#include <cstdint>

#include "float_ops.h"
#include "noise_context.h"
#include "pixel_lanes.h"
#include "pixel_random.h"

namespace vozezuva::render {

// Seed of the dither stream. It takes the place of a time key, so the dither
// depends on the pixel's position alone and is the same in every frame.
inline constexpr uint32_t grainDitherSeed = 137;

// The byte at which a grain channel adds nothing (before the dither).
inline constexpr int32_t kGrainCentre = 127;

// One grain byte from a pair of key values: ((b - a) t + a + 1) * 127.5 in
// double, in [0, 255) for values in [-1, 1), so 255 never occurs.
constexpr uint8_t grainByte(float valueA, float valueB, float weight) {
    return truncToByte((blendKeys(valueA, valueB, weight) + 1.0) * 127.5);
}

static_assert(grainByte(-1.0f, 0.0f, 0.0f) == 0);
static_assert(grainByte(1.0f - 0x1p-14f, -1.0f, 0.0f) == 254);
static_assert(grainByte(0.0f, 0.0f, 0.5f) == 127);

// One channel of the combine pass: n = (byte - 127) + dither, summed in double
// and rounded to f32; then channel + n * amount as two f32 operations.
constexpr float addGrain(float channel, uint8_t grain, float dither, float amount) {
    const float n =
        static_cast<float>(static_cast<double>(static_cast<int32_t>(grain) - kGrainCentre) +
                           static_cast<double>(dither));
    const float scaled = n * amount;
    return scaled + channel;
}

#if VOZEZUVA_PIXEL_LANES

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see pixel_lanes.h

namespace lanes {

// grainByte for eight pixels from two streams' values; the product lies in
// [0, 255), so the conversion is defined in every lane and already the byte.
// The blend comes times 2^14 (blendNumerators), so the 1 added is 2^14 and the
// factor 127.5 2^-14, exact in double; each step's value is the plain one's
// times 2^14 (the product's then the same real number), so rounds alike.
inline I32 grainBytes(NoiseLanes valueA, NoiseLanes valueB, F32 weight) {
    const F64 scaled =
        (blendNumerators(valueA, valueB, weight) + 0x1p14) * (127.5 * 0x1p-14);
    return truncToI32(scaled);
}

// Whether the combination's amounts take the dither's 2^-14 (addGrain): when
// amount 2^-14 is exact in f32 for all three, which it is for every amount
// but NaN and those so small that the product loses bits below the normal
// range.
constexpr bool scalesExactly(float amount) { return (amount * 0x1p-14f) * 0x1p14f == amount; }

inline bool grainAmountsScaled(const NoiseContext &context) {
    return scalesExactly(context.hueAmount) && scalesExactly(context.lightnessAmount) &&
           scalesExactly(context.saturationAmount);
}

// The three strengths broadcast once per render, times 2^-14 when `scaled`:
// read from the context inside the loop, they were loaded again for every
// group (the byte stores may alias it). A struct, not vectors, crosses into
// the AVX2 kernel (see lane_types.h).
struct GrainAmounts {
    F32 hue;
    F32 lightness;
    F32 saturation;
};

inline GrainAmounts grainAmounts(const NoiseContext &context, bool scaled) {
    const float scale = scaled ? 0x1p-14f : 1.0f;
    return GrainAmounts{broadcast<F32>(context.hueAmount * scale),
                        broadcast<F32>(context.lightnessAmount * scale),
                        broadcast<F32>(context.saturationAmount * scale)};
}

// (byte - 128) 2^14 for one channel of eight grain words whose bytes have had
// their top bit flipped: a flipped byte is byte - 128 in two's complement, so
// put in the top byte of a lane with zeros below (one byte shuffle) and
// shifted right by 10 with its sign, it is that difference times 2^14.
template <int channel>
VOZEZUVA_AVX2_LANE I32 grainOffset(U32 flippedWords) {
#if VOZEZUVA_LANE_BUILTINS
    constexpr char z = static_cast<char>(0x80);
    constexpr char c = channel;
    const Bytes pick = {z, z, z, c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12,
                        z, z, z, c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12};
    const Bytes top = __builtin_ia32_pshufb256(reinterpret_cast<Bytes>(flippedWords), pick);
    return reinterpret_cast<I32>(top) >> 10;
#else
    return reinterpret_cast<I32>(((flippedWords >> (8 * channel)) & 0xFFu) << 24) >> 10;
#endif
}

// addGrain for eight pixels from the grain's offset (grainOffset) and the
// dither's read q (nextRead): the plain n = (byte - 127) + (q 2^-14 - 1) is
// exact in f32, and it is ((byte - 128) 2^14 + q) 2^-14, whose integer (at
// most 2^21 in magnitude) converts to f32 exactly; zero is +0 either way.
// Scaled amounts carry the 2^-14, so the product is the same real number as
// n times the amount and rounds alike; otherwise the integer is scaled first.
// Four operations fewer per channel than converting the byte and the dither
// each and adding them.
template <bool kScaled>
inline F32 addGrain(F32 channel, I32 offset, U32 read, F32 amount) {
    F32 n = __builtin_convertvector(offset + reinterpret_cast<I32>(read), F32);
    if constexpr (!kScaled) n = n * 0x1p-14f;
    const F32 scaled = n * amount;
    return scaled + channel;
}

// The grain of eight pixels added to their colour: each channel's byte of the
// grain words and its dither, read from the dither's stream in the order hue,
// lightness, saturation, with amounts from grainAmounts(context, kScaled).
template <bool kScaled>
inline HlsLanes addGrains(HlsLanes color, U32 grainWords, StreamLanes dither,
                          const GrainAmounts &amounts) {
    const U32 flipped = grainWords ^ 0x80808080u;
    color.hue = addGrain<kScaled>(color.hue, grainOffset<kRed>(flipped), nextRead(dither),
                                  amounts.hue);
    color.lightness = addGrain<kScaled>(color.lightness, grainOffset<kGreen>(flipped),
                                        nextRead(dither), amounts.lightness);
    color.saturation = addGrain<kScaled>(color.saturation, grainOffset<kBlue>(flipped),
                                         nextRead(dither), amounts.saturation);
    return color;
}

}  // namespace lanes

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES

}  // namespace vozezuva::render
