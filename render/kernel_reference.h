// The kernels as plain loops, one pixel at a time, with no eight-pixel groups.
// They are the reference the kernels of kernels.h are checked against, byte for
// byte; the render driver does not call them.
#pragma once

#include <cstdint>

#include "image_view.h"
#include "noise_context.h"

namespace vozezuva::render {

int32_t renderUniformNoisePlain(const NoiseContext &context, const ImageView &input,
                                const ImageView &output);
int32_t renderSquaredNoisePlain(const NoiseContext &context, const ImageView &input,
                                const ImageView &output);
int32_t generateGrainPlain(const NoiseContext &context, const ImageView &input,
                           const ImageView &output);
int32_t combineGrainPlain(const NoiseContext &context, const ImageView &input,
                          const ImageView &output);

}  // namespace vozezuva::render
