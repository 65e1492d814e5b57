// The built-in picture used when a render names no input, so the command works
// on a fresh machine with no files. Top to bottom: a chart of twelve colour
// patches (primaries, secondaries and a few natural tones), a sweep through every
// hue, a black-to-white ramp, eleven grey steps and a warm-to-cool ramp; alpha
// is opaque except for a soft edge over the right eighth that falls to 0. Every
// byte is a function of (x, y, width, height) alone, in integer arithmetic.
#pragma once

#include <cstdint>

#include "standin/image.h"

namespace vozezuva::cli {

constexpr int32_t kBuiltinWidth = 640;
constexpr int32_t kBuiltinHeight = 360;

standin::Image builtinImage(int32_t width = kBuiltinWidth, int32_t height = kBuiltinHeight);

}  // namespace vozezuva::cli
