// Uniform and Squared noise: one loop over the rectangle both images cover, the
// input read at the same place as the output, the noise kind a template
// parameter.
#include <cstdint>
#include <type_traits>

#include "render/hls_color.h"
#include "render/kernel_reference.h"
#include "render/kernels.h"
#include "render/pixel_finish.h"
#include "render/pixel_lanes.h"
#include "render/pixel_noise.h"
#include "render/pixel_walk.h"

// Eight-pixel vectors travel only between functions inlined into one another.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render {

namespace {

// Every pixel is processed whatever its alpha; only alpha is sure to pass
// through unchanged.
template <class Draw>
inline void noisePixel(const NoiseContext &context, const ImageView &input, const ImageView &output,
                       int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
    const uint8_t *source = input.pixel(x, y);
    const HlsColor color = addTimeNoise<Draw>(pixelToHls(source), columnHash, rowHash, context);
    finishPixel(color, source, output.pixel(x, y));
}

template <class Draw>
int32_t renderPlain(const NoiseContext &context, const ImageView &input, const ImageView &output) {
    walkPixels(commonExtent(output.width, input.width), commonExtent(output.height, input.height),
               context.layer, [&](int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
                   noisePixel<Draw>(context, input, output, x, y, columnHash, rowHash);
               });
    return 0;
}

#if VOZEZUVA_PIXEL_LANES
// Eight pixels at a time, two groups a step, everything inlined and built for
// AVX2: Uniform 10.0 -> 221 to 226 Mpix/s, Squared 10.3 -> 185 to 193 on one
// core of the AMD EPYC build machine (shared, load 4 to 8; 3840 x 2160, random
// pixels; bench/pixel_noise_bench.cpp); 42 and 47 instructions per pixel in
// the loop of two groups (Squared 51 before its products came from the values'
// numerators, lanes::squaredNoise). Squared then in two stages a pair
// (walkPixelPairsStaged): 200-203 -> 210-211 Mpix/s, best of 7 in interleaved
// runs on one core.
template <class Draw>
[[gnu::target("avx2"), gnu::flatten]] int32_t renderGroups(const NoiseContext &context,
                                                           const ImageView &input,
                                                           const ImageView &output) {
    const lanes::TimeNoiseLanes timeNoise = lanes::timeNoiseLanes(context, Draw::kGroupAmountScale);
    const auto noisy = [&](lanes::U32 words, const lanes::TimeColumnLanes &column,
                           uint32_t rowHash) {
        return lanes::addTimeNoise<Draw>(lanes::pixelToHls(words), column, rowHash, timeNoise);
    };
    const auto columnWords = [&](lanes::U32 columnHashes) {
        return lanes::timeColumnLanes(columnHashes, timeNoise);
    };
    const auto group = [&](int32_t x, int32_t y, const lanes::TimeColumnLanes &columns,
                           uint32_t rowHash) {
        const lanes::U32 words = lanes::loadPixels(input.pixel(x, y));
        const lanes::HlsLanes color = noisy(words, columns, rowHash);
        lanes::U32 result;
        if (!lanes::finishPixels(color, words, result)) return false;
        lanes::storePixels(output.pixel(x, y), result);
        return true;
    };
    const auto pixel = [&](int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
        noisePixel<Draw>(context, input, output, x, y, columnHash, rowHash);
    };
    const int32_t width = commonExtent(output.width, input.width);
    const int32_t height = commonExtent(output.height, input.height);
    if constexpr (std::is_same_v<Draw, SquaredDraw>) {
        // The finish reads the pixels' words again (alpha) rather than keep
        // them from the stage: two vectors fewer live across the step.
        walkPixelPairsStaged(
            width, height, context.layer, columnWords,
            [&](int32_t x, int32_t y, const lanes::TimeColumnLanes &firstColumns,
                const lanes::TimeColumnLanes &secondColumns, uint32_t rowHash) {
                return lanes::HlsPair{
                    noisy(lanes::loadPixels(input.pixel(x, y)), firstColumns, rowHash),
                    noisy(lanes::loadPixels(input.pixel(x + lanes::kLanes, y)), secondColumns,
                          rowHash)};
            },
            [&](int32_t x, int32_t y, const lanes::HlsPair &colors) {
                lanes::U32 firstResult;
                lanes::U32 secondResult;
                if (!lanes::finishPixelPairInDomain(
                        colors.first, lanes::loadPixels(input.pixel(x, y)), firstResult,
                        colors.second, lanes::loadPixels(input.pixel(x + lanes::kLanes, y)),
                        secondResult)) {
                    return false;
                }
                lanes::storePixels(output.pixel(x, y), firstResult);
                lanes::storePixels(output.pixel(x + lanes::kLanes, y), secondResult);
                return true;
            },
            group, pixel);
    } else {
        walkPixelGroups(
            width, height, context.layer, columnWords,
            [&](int32_t x, int32_t y, const lanes::TimeColumnLanes &firstColumns,
                const lanes::TimeColumnLanes &secondColumns, uint32_t rowHash) {
                const lanes::U32 firstWords = lanes::loadPixels(input.pixel(x, y));
                const lanes::U32 secondWords = lanes::loadPixels(input.pixel(x + lanes::kLanes, y));
                const lanes::HlsLanes firstColor = noisy(firstWords, firstColumns, rowHash);
                const lanes::HlsLanes secondColor = noisy(secondWords, secondColumns, rowHash);
                return lanes::finishPixelPairInto(firstColor, firstWords, output.pixel(x, y),
                                                  secondColor, secondWords,
                                                  output.pixel(x + lanes::kLanes, y));
            },
            group, pixel);
    }
    return 0;
}
#endif

template <class Draw>
int32_t renderTimeNoise(const NoiseContext &context, const ImageView &input,
                        const ImageView &output) {
#if VOZEZUVA_PIXEL_LANES
    if (pixelGroupsAvailable()) return renderGroups<Draw>(context, input, output);
#endif
    return renderPlain<Draw>(context, input, output);
}

}  // namespace

int32_t renderUniformNoise(const NoiseContext &context, const ImageView &input,
                           const ImageView &output) {
    return renderTimeNoise<UniformDraw>(context, input, output);
}

int32_t renderSquaredNoise(const NoiseContext &context, const ImageView &input,
                           const ImageView &output) {
    return renderTimeNoise<SquaredDraw>(context, input, output);
}

int32_t renderUniformNoisePlain(const NoiseContext &context, const ImageView &input,
                                const ImageView &output) {
    return renderPlain<UniformDraw>(context, input, output);
}

int32_t renderSquaredNoisePlain(const NoiseContext &context, const ImageView &input,
                                const ImageView &output) {
    return renderPlain<SquaredDraw>(context, input, output);
}

}  // namespace vozezuva::render
