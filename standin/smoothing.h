// The host's smoothing operation for grain images: a blur of the red, green and
// blue bytes, in place, whose radius follows g.
//
// Exactly what it does (integer arithmetic throughout, so it is the same on every
// machine and every run):
//
//   * Box radius b = floor(g + 0.5), at most kMaxSmoothingRadius. A g that is 0 or
//     less, NaN, or below 0.5 gives b = 0 and leaves the image unchanged.
//   * Each colour channel is filtered on its own; alpha bytes and the padding at
//     the end of rows are never written.
//   * A channel goes through six passes of a box filter of width 2b + 1: three
//     along the rows, then three along the columns. One pass replaces each value
//     by the mean of the 2b + 1 values centred on it, rounded to nearest:
//     (sum + b) / (2b + 1) in integers, where the odd divisor leaves no ties.
//     Positions beyond an edge take the edge pixel's value (clamped edges).
//   * Each pass keeps a running sum, so the cost is the same for every radius:
//     six passes over width × height values per channel.
//
// Three box passes approximate a Gaussian; its standard deviation is
// sqrt(b × (b + 1)) pixels, about 1.4 for the default grain size at full
// resolution (g = 1). A constant image stays constant, a single bright pixel
// spreads symmetrically, and the sum of a channel is kept up to the rounding of
// each pass and what the clamped edges add or take away.
#pragma once

#include <cstdint>

#include "host/effect_host.h"
#include "standin/row_span.h"

namespace vozezuva::standin {

// Beyond this, a larger radius would only flatten the image further; the cap keeps
// every window sum inside 32 bits.
constexpr int32_t kMaxSmoothingRadius = 65535;

// The box radius b for a grain radius g (see above).
int32_t smoothingBoxRadius(double g);

// How many rows (or columns) away from a value the values lie that it depends
// on: three passes of radius b reach 3b. A band of a frame smoothed with this
// many extra rows on each side gets its own rows exactly as the whole frame would.
int32_t smoothingSupport(double g);

// The passes along the rows take this many rows at a time, side by side; an
// image (or the rows a call reads) of other heights costs as much as the next
// multiple of it in those passes.
constexpr int32_t kSmoothingRowsAtOnce = 4;

// Which build of the blur runs: the best the processor has (AVX2 where it is
// there), or the baseline one, so that tests can compare the two.
enum class SmoothingBuild { Best, Baseline };

// Blurs the colour bytes of `image` in place as described above. Returns 0, or
// kHostErrorBadImage (image unchanged) when the PixelWorld cannot be walked.
// Throws std::bad_alloc, before changing anything, when there is no memory for
// its working rows: 3 x min(2b + 2, height) rows and 9 lines of 4 x width
// bytes, and 3 lines of running sums (2 bytes a value, 4 for b of 64 and more).
HostError smoothColourBytes(const PixelWorld &image, double g,
                            SmoothingBuild build = SmoothingBuild::Best);

// The same for the rows `wanted` of the image alone (clipped to it): they come
// out exactly as in a smoothing of the whole image, and every other row is left
// unchanged. It reads the rows within 3b of them and is cheaper by the rows it
// leaves alone: a band of a frame smoothed with its halo rows (band_halo.h)
// wants only its own rows.
HostError smoothColourBytes(const PixelWorld &image, double g, RowSpan wanted,
                            SmoothingBuild build = SmoothingBuild::Best);

}  // namespace vozezuva::standin
