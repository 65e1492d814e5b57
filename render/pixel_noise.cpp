// Uniform and Squared noise: one loop over the output, the input read at the
// same place, the noise kind a template parameter.
#include <cstdint>

#include "render/hls_color.h"
#include "render/kernels.h"
#include "render/pixel_finish.h"
#include "render/pixel_noise.h"
#include "render/pixel_walk.h"

namespace vozezuva::render {

namespace {

template <class Draw>
int32_t renderTimeNoise(const NoiseContext &context, const ImageView &input,
                        const ImageView &output) {
    // Every pixel is processed whatever its alpha; only alpha is sure to pass
    // through unchanged.
    walkPixels(commonExtent(output.width, input.width), commonExtent(output.height, input.height),
               context.layer, [&](int32_t x, int32_t y, uint32_t columnHash, uint32_t rowHash) {
                   const uint8_t *source = input.pixel(x, y);
                   const HlsColor color =
                       addTimeNoise<Draw>(pixelToHls(source), columnHash, rowHash, context);
                   finishPixel(color, source, output.pixel(x, y));
               });
    return 0;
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

}  // namespace vozezuva::render
