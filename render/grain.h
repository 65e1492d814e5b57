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

// grainByte for eight pixels; the product lies in [0, 255), so the conversion
// is defined in every lane and already the byte.
template <class Value>  // F32 or a stream's NoiseLanes, as for addBlendedNoise
inline I32 grainBytes(Value valueA, Value valueB, F32 weight) {
    const F64 scaled = (blendKeys(valueA, valueB, weight) + 1.0) * 127.5;
    return truncToI32(scaled);
}

// The three strengths broadcast once per render: read from the context inside
// the loop, they were loaded again for every group (the byte stores may alias
// it). A struct, not vectors, crosses into the AVX2 kernel (see lane_types.h).
struct GrainAmounts {
    F32 hue;
    F32 lightness;
    F32 saturation;
};

inline GrainAmounts grainAmounts(const NoiseContext &context) {
    return GrainAmounts{broadcast<F32>(context.hueAmount), broadcast<F32>(context.lightnessAmount),
                        broadcast<F32>(context.saturationAmount)};
}

// addGrain for eight pixels (the amount broadcast once per render): the sum of a
// small integer and an f32 rounded to f32 is the f32 sum.
inline F32 addGrain(F32 channel, I32 grain, F32 dither, F32 amount) {
    const F32 n = __builtin_convertvector(grain - kGrainCentre, F32) + dither;
    const F32 scaled = n * amount;
    return scaled + channel;
}

}  // namespace lanes

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES

}  // namespace vozezuva::render
