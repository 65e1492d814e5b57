// Grain noise, the two passes around the host's smoothing of the output image.
#include <cstdint>

#include "render/grain.h"
#include "render/hls_color.h"
#include "render/kernels.h"
#include "render/pixel_finish.h"
#include "render/pixel_random.h"
#include "render/pixel_walk.h"

namespace vozezuva::render {

// Walks the output alone: it writes all four bytes of every output pixel and
// reads nothing from the input.
int32_t generateGrain(const NoiseContext &context, const ImageView & /*input*/,
                      const ImageView &output) {
    walkPixels(output.width, output.height, context.layer,
               [&](int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
                   const TimeBlend blend = timeBlend(columnHash, rowHash, context);
                   PixelStream streamA = pixelStream(blend.keyA, columnHash, rowHash);
                   PixelStream streamB = pixelStream(blend.keyB, columnHash, rowHash);
                   uint8_t *grain = output.pixel(x, y);
                   grain[kAlpha] = 255;
                   // Red, green and blue carry the hue, lightness and saturation
                   // noise, in the order the streams are read.
                   for (const int channel : {kRed, kGreen, kBlue}) {
                       const float a = nextNoise(streamA);
                       const float b = nextNoise(streamB);
                       grain[channel] = grainByte(a, b, blend.weight);
                   }
               });
    return 0;
}

// Walks the input, staying inside the output. Each output pixel is read before
// it is written and no other is read, so the pass works in place over the
// smoothed grain; the grain's alpha is never read.
int32_t combineGrain(const NoiseContext &context, const ImageView &input,
                     const ImageView &output) {
    walkPixels(commonExtent(input.width, output.width), commonExtent(input.height, output.height),
               context.layer, [&](int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
                   const uint8_t *source = input.pixel(x, y);
                   uint8_t *target = output.pixel(x, y);
                   HlsColor color = pixelToHls(source);
                   PixelStream dither = pixelStream(grainDitherSeed, columnHash, rowHash);
                   const float hueDither = nextNoise(dither);
                   const float lightnessDither = nextNoise(dither);
                   const float saturationDither = nextNoise(dither);
                   color.hue = addGrain(color.hue, target[kRed], hueDither, context.hueAmount);
                   color.lightness = addGrain(color.lightness, target[kGreen], lightnessDither,
                                              context.lightnessAmount);
                   color.saturation = addGrain(color.saturation, target[kBlue], saturationDither,
                                               context.saturationAmount);
                   finishPixel(color, source, target);
               });
    return 0;
}

}  // namespace vozezuva::render
