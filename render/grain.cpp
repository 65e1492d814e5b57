// Grain noise, the two passes around the host's smoothing of the output image.
#include <cstdint>

#include "render/grain.h"
#include "render/hls_color.h"
#include "render/kernel_reference.h"
#include "render/kernels.h"
#include "render/pixel_finish.h"
#include "render/pixel_lanes.h"
#include "render/pixel_random.h"
#include "render/pixel_walk.h"

// Eight-pixel vectors travel only between functions inlined into one another.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render {

namespace {

// --- Generation: the output alone is walked; it writes all four bytes of every
// output pixel and reads nothing from the input.

inline void grainPixel(const NoiseContext &context, const ImageView &output, int32_t x, int32_t y,
                       uint32_t columnHash, uint32_t rowHash) {
    const TimeBlend blend = timeBlend(columnHash, rowHash, context);
    PixelStream streamA = pixelStream(blend.keyA, columnHash, rowHash);
    PixelStream streamB = pixelStream(blend.keyB, columnHash, rowHash);
    uint8_t *grain = output.pixel(x, y);
    grain[kAlpha] = 255;
    // Red, green and blue carry the hue, lightness and saturation noise, in the
    // order the streams are read.
    for (const int channel : {kRed, kGreen, kBlue}) {
        const float a = nextNoise(streamA);
        const float b = nextNoise(streamB);
        grain[channel] = grainByte(a, b, blend.weight);
    }
}

auto grainPixelVisitor(const NoiseContext &context, const ImageView &output) {
    return [&](int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
        grainPixel(context, output, x, y, columnHash, rowHash);
    };
}

// --- Combination: the input is walked, staying inside the output. Each output
// pixel is read before it is written and no other is read, so the pass works in
// place over the smoothed grain; the grain's alpha is never read.

inline void combinePixel(const NoiseContext &context, const ImageView &input,
                         const ImageView &output, int32_t x, int32_t y, uint32_t columnHash,
                         uint32_t rowHash) {
    const uint8_t *source = input.pixel(x, y);
    uint8_t *target = output.pixel(x, y);
    HlsColor color = pixelToHls(source);
    PixelStream dither = pixelStream(grainDitherSeed, columnHash, rowHash);
    const float hueDither = nextNoise(dither);
    const float lightnessDither = nextNoise(dither);
    const float saturationDither = nextNoise(dither);
    color.hue = addGrain(color.hue, target[kRed], hueDither, context.hueAmount);
    color.lightness =
        addGrain(color.lightness, target[kGreen], lightnessDither, context.lightnessAmount);
    color.saturation =
        addGrain(color.saturation, target[kBlue], saturationDither, context.saturationAmount);
    finishPixel(color, source, target);
}

auto combinePixelVisitor(const NoiseContext &context, const ImageView &input,
                         const ImageView &output) {
    return [&](int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
        combinePixel(context, input, output, x, y, columnHash, rowHash);
    };
}

#if VOZEZUVA_PIXEL_LANES
// Eight pixels at a time, two groups a step (four for the generation),
// everything inlined and built for AVX2: both passes 8.2 -> 186 to 197 Mpix/s
// on one core of the AMD EPYC build machine (shared, load 4 to 8; 3840 x 2160,
// random pixels; bench/pixel_noise_bench.cpp); 45 instructions per pixel.

[[gnu::target("avx2"), gnu::flatten]] void generateGroups(const NoiseContext &context,
                                                          const ImageView &output) {
    const lanes::TimeNoiseLanes timeNoise = lanes::timeNoiseLanes(context);
    const auto grainWords = [&](const lanes::TimeColumnLanes &columns, uint32_t rowHash) {
        const lanes::BlendLanes blend = lanes::timeBlend(columns, rowHash, timeNoise);
        lanes::StreamLanes streamA = lanes::columnStream(blend.keyA, rowHash);
        lanes::StreamLanes streamB = lanes::columnStream(blend.keyB, rowHash);
        lanes::I32 bytes[3];
        for (lanes::I32 &channel : bytes) {
            const lanes::NoiseLanes a = lanes::nextNoise(streamA);
            const lanes::NoiseLanes b = lanes::nextNoise(streamB);
            channel = lanes::grainBytes(a, b, blend.weight);
        }
        return lanes::packPixels(lanes::broadcast<lanes::I32>(255), bytes[0], bytes[1], bytes[2]);
    };
    walkPixelGroups<2>(
        output.width, output.height, context.layer,
        [&](lanes::U32 columnHashes) { return lanes::timeColumnLanes(columnHashes, timeNoise); },
        [&](int32_t x, int32_t y, const lanes::TimeColumnLanes &firstColumns,
            const lanes::TimeColumnLanes &secondColumns, uint32_t rowHash) {
            const lanes::U32 first = grainWords(firstColumns, rowHash);
            const lanes::U32 second = grainWords(secondColumns, rowHash);
            lanes::storePixels(output.pixel(x, y), first);
            lanes::storePixels(output.pixel(x + lanes::kLanes, y), second);
            return true;
        },
        [&](int32_t x, int32_t y, const lanes::TimeColumnLanes &columns, uint32_t rowHash) {
            lanes::storePixels(output.pixel(x, y), grainWords(columns, rowHash));
            return true;
        },
        grainPixelVisitor(context, output));
}

template <bool kScaled>
[[gnu::target("avx2"), gnu::flatten]] void combineGroups(const NoiseContext &context,
                                                         const ImageView &input,
                                                         const ImageView &output) {
    const lanes::GrainAmounts amounts = lanes::grainAmounts(context, kScaled);
    // The input's colour with the grain at the same place added, before the end
    // of the pixel. The dither stream starts from its seed's column part, which
    // the walker forms once per strip: what a group takes from its columns.
    const auto grainy = [&](lanes::U32 words, lanes::U32 grain, lanes::U32 ditherColumns,
                            uint32_t rowHash) {
        return lanes::addGrains<kScaled>(lanes::pixelToHls(words), grain,
                                         lanes::columnStream(ditherColumns, rowHash), amounts);
    };
    walkPixelGroups(
        commonExtent(input.width, output.width), commonExtent(input.height, output.height),
        context.layer,
        [](lanes::U32 columnHashes) {
            return lanes::columnSeed(lanes::broadcast<lanes::U32>(grainDitherSeed), columnHashes);
        },
        [&](int32_t x, int32_t y, const lanes::U32 &firstColumns, const lanes::U32 &secondColumns,
            uint32_t rowHash) {
            const int32_t next = x + lanes::kLanes;
            const lanes::U32 firstWords = lanes::loadPixels(input.pixel(x, y));
            const lanes::U32 secondWords = lanes::loadPixels(input.pixel(next, y));
            const lanes::HlsLanes firstColor =
                grainy(firstWords, lanes::loadPixels(output.pixel(x, y)), firstColumns, rowHash);
            const lanes::HlsLanes secondColor = grainy(
                secondWords, lanes::loadPixels(output.pixel(next, y)), secondColumns, rowHash);
            return lanes::finishPixelPairInto(firstColor, firstWords, output.pixel(x, y), secondColor,
                                              secondWords, output.pixel(next, y));
        },
        [&](int32_t x, int32_t y, const lanes::U32 &columns, uint32_t rowHash) {
            const lanes::U32 words = lanes::loadPixels(input.pixel(x, y));
            const lanes::HlsLanes color =
                grainy(words, lanes::loadPixels(output.pixel(x, y)), columns, rowHash);
            lanes::U32 result;
            if (!lanes::finishPixels(color, words, result)) return false;
            lanes::storePixels(output.pixel(x, y), result);
            return true;
        },
        combinePixelVisitor(context, input, output));
}
#endif

}  // namespace

int32_t generateGrainPlain(const NoiseContext &context, const ImageView & /*input*/,
                           const ImageView &output) {
    walkPixels(output.width, output.height, context.layer, grainPixelVisitor(context, output));
    return 0;
}

int32_t combineGrainPlain(const NoiseContext &context, const ImageView &input,
                          const ImageView &output) {
    walkPixels(commonExtent(input.width, output.width), commonExtent(input.height, output.height),
               context.layer, combinePixelVisitor(context, input, output));
    return 0;
}

int32_t generateGrain(const NoiseContext &context, const ImageView &input,
                      const ImageView &output) {
#if VOZEZUVA_PIXEL_LANES
    if (pixelGroupsAvailable()) {
        generateGroups(context, output);
        return 0;
    }
#endif
    return generateGrainPlain(context, input, output);
}

int32_t combineGrain(const NoiseContext &context, const ImageView &input, const ImageView &output) {
#if VOZEZUVA_PIXEL_LANES
    if (pixelGroupsAvailable()) {
        if (lanes::grainAmountsScaled(context)) {
            combineGroups<true>(context, input, output);
        } else {
            combineGroups<false>(context, input, output);
        }
        return 0;
    }
#endif
    return combineGrainPlain(context, input, output);
}

}  // namespace vozezuva::render
