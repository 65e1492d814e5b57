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
    // The power of two the groups' draws leave out of their values, which the
    // amounts take instead (lanes::timeNoiseLanes).
    static constexpr double kGroupAmountScale = 1.0;
};

// The f32 product of two consecutive values: in [-1 + 2^-14, 1], gathered near 0,
// so most pixels change little and a few by up to the full amount. The groups
// form it from the values' numerators, times 2^28 (lanes::squaredNoise).
constexpr float squaredNoise(PixelStream &stream) {
    const float first = nextNoise(stream);
    const float second = nextNoise(stream);
    return first * second;
}

struct SquaredDraw {
    template <class Stream>
    static constexpr auto draw(Stream &stream) {
        return squaredNoise(stream);
    }
    static constexpr double kGroupAmountScale = 0x1p-28;
};

// ((nB - nA) t + nA) amount + channel, all in double, rounded to f32 once. An
// amount of 0 leaves the channel unchanged without being skipped.
constexpr float addBlendedNoise(float channel, float amount, float noiseA, float noiseB,
                                float weight) {
    return static_cast<float>(blendKeys(noiseA, noiseB, weight) * static_cast<double>(amount) +
                              static_cast<double>(channel));
}

#if VOZEZUVA_PIXEL_LANES

namespace lanes {

// addBlendedNoise for every lane, in double; the amount is the strength widened
// to double (TimeNoiseLanes). The values are F32 (Squared) or a stream's
// NoiseLanes (Uniform), whose blendKeys works from the numerators.
template <class Value>
inline F32 addBlendedNoise(F32 channel, F64 amount, Value noiseA, Value noiseB, F32 weight) {
    return narrow(blendKeys(noiseA, noiseB, weight) * amount + widen(channel));
}

}  // namespace lanes

#endif  // VOZEZUVA_PIXEL_LANES

// addTimeNoise is written once for one pixel (HlsColor, a uint32_t column hash)
// and for the eight of a group (lanes::HlsLanes, lanes::U32 column hashes). The
// vector steps live in namespace lanes, where calls from here would not find
// them, so this namespace gathers both sets of overloads; they take different
// types, so each call picks one set.
namespace time_noise {

using render::addBlendedNoise;
using render::pixelStream;
using render::timeBlend;
#if VOZEZUVA_PIXEL_LANES
using lanes::addBlendedNoise;
using lanes::pixelStream;
using lanes::timeBlend;
#endif

// The colour of one pixel (or eight) with its noise added, before the hue wrap
// and the clamps. Channels are read from each stream in the order hue,
// lightness, saturation.
// The context is the NoiseContext for one pixel and lanes::TimeNoiseLanes for
// eight.
template <class Draw, class Color, class ColumnHash, class Context>
constexpr Color addTimeNoise(Color color, ColumnHash columnHash, uint32_t rowHash,
                             const Context &context) {
    const auto blend = timeBlend(columnHash, rowHash, context);
    auto streamA = pixelStream(blend.keyA, columnHash, rowHash);
    auto streamB = pixelStream(blend.keyB, columnHash, rowHash);

    const auto hueA = Draw::draw(streamA);
    const auto hueB = Draw::draw(streamB);
    color.hue = addBlendedNoise(color.hue, context.hueAmount, hueA, hueB, blend.weight);

    const auto lightnessA = Draw::draw(streamA);
    const auto lightnessB = Draw::draw(streamB);
    color.lightness = addBlendedNoise(color.lightness, context.lightnessAmount, lightnessA,
                                      lightnessB, blend.weight);

    const auto saturationA = Draw::draw(streamA);
    const auto saturationB = Draw::draw(streamB);
    color.saturation = addBlendedNoise(color.saturation, context.saturationAmount, saturationA,
                                       saturationB, blend.weight);
    return color;
}

}  // namespace time_noise

using time_noise::addTimeNoise;

#if VOZEZUVA_PIXEL_LANES
namespace lanes {
using time_noise::addTimeNoise;
}
#endif

}  // namespace vozezuva::render

#pragma GCC diagnostic pop
