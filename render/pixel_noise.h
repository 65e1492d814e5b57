// The per-pixel math of the Uniform and Squared kernels: time-blended noise from
// the pixel random field added to a colour. The two kinds differ only in how one
// channel's noise is drawn from a key's stream, so that is a small policy type
// and everything else is written once, for one pixel and for eight (lanes).
#pragma once

#include <cstdint>

#include "hls_color.h"
#include "noise_context.h"
#include "pixel_lanes.h"
#include "pixel_random.h"

// The draws and addTimeNoise also take eight-pixel vectors (see pixel_lanes.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render {

// One channel's noise for one key, from a PixelStream (one pixel) or a
// lanes::StreamLanes (eight).

// One value of the stream, even over [-1, 1).
struct UniformDraw {
    template <class Stream>
    static constexpr auto draw(Stream &stream) {
        return nextNoise(stream);
    }
};

// The f32 product of two consecutive values: in [-1 + 2^-14, 1], gathered near 0,
// so most pixels change little and a few by up to the full amount.
struct SquaredDraw {
    template <class Stream>
    static constexpr auto draw(Stream &stream) {
        const auto first = nextNoise(stream);
        const auto second = nextNoise(stream);
        return first * second;
    }
};

// ((nB - nA) t + nA) amount + channel, all in double, rounded to f32 once. An
// amount of 0 leaves the channel unchanged without being skipped.
constexpr float addBlendedNoise(float channel, float amount, float noiseA, float noiseB,
                                float weight) {
    return static_cast<float>(blendKeys(noiseA, noiseB, weight) * static_cast<double>(amount) +
                              static_cast<double>(channel));
}

// The colour of one pixel with its noise added, before the hue wrap and the
// clamps. Channels are read from each stream in the order hue, lightness,
// saturation.
template <class Draw>
constexpr HlsColor addTimeNoise(HlsColor color, uint32_t columnHash, uint32_t rowHash,
                                const NoiseContext &context) {
    const TimeBlend blend = timeBlend(columnHash, rowHash, context);
    PixelStream streamA = pixelStream(blend.keyA, columnHash, rowHash);
    PixelStream streamB = pixelStream(blend.keyB, columnHash, rowHash);

    const float hueA = Draw::draw(streamA);
    const float hueB = Draw::draw(streamB);
    color.hue = addBlendedNoise(color.hue, context.hueAmount, hueA, hueB, blend.weight);

    const float lightnessA = Draw::draw(streamA);
    const float lightnessB = Draw::draw(streamB);
    color.lightness = addBlendedNoise(color.lightness, context.lightnessAmount, lightnessA,
                                      lightnessB, blend.weight);

    const float saturationA = Draw::draw(streamA);
    const float saturationB = Draw::draw(streamB);
    color.saturation = addBlendedNoise(color.saturation, context.saturationAmount, saturationA,
                                       saturationB, blend.weight);
    return color;
}

#if VOZEZUVA_PIXEL_LANES

namespace lanes {

inline F32 addBlendedNoise(F32 channel, float amount, F32 noiseA, F32 noiseB, F32 weight) {
    return __builtin_convertvector(blendKeys(noiseA, noiseB, weight) * static_cast<double>(amount) +
                                       __builtin_convertvector(channel, F64),
                                   F32);
}

// addTimeNoise for the eight pixels of a group.
template <class Draw>
inline HlsLanes addTimeNoise(HlsLanes color, U32 columnHashes, uint32_t rowHash,
                             const NoiseContext &context) {
    const BlendLanes blend = timeBlend(columnHashes, rowHash, context);
    StreamLanes streamA = pixelStream(blend.keyA, columnHashes, rowHash);
    StreamLanes streamB = pixelStream(blend.keyB, columnHashes, rowHash);

    const F32 hueA = Draw::draw(streamA);
    const F32 hueB = Draw::draw(streamB);
    color.hue = addBlendedNoise(color.hue, context.hueAmount, hueA, hueB, blend.weight);

    const F32 lightnessA = Draw::draw(streamA);
    const F32 lightnessB = Draw::draw(streamB);
    color.lightness = addBlendedNoise(color.lightness, context.lightnessAmount, lightnessA,
                                      lightnessB, blend.weight);

    const F32 saturationA = Draw::draw(streamA);
    const F32 saturationB = Draw::draw(streamB);
    color.saturation = addBlendedNoise(color.saturation, context.saturationAmount, saturationA,
                                       saturationB, blend.weight);
    return color;
}

}  // namespace lanes

#endif  // VOZEZUVA_PIXEL_LANES

}  // namespace vozezuva::render

#pragma GCC diagnostic pop
