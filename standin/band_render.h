// One frame rendered as horizontal bands on several threads, the way a host
// tiles a frame to use every core on it.
//
// Each band is its own render command. Its input and output are views into the
// frame's images (the same rowBytes, the pixels pointer at the view's first
// row, the full width), the layer size is the frame's, and originY is moved by
// the view's first row, so every pixel keeps its place in the layer and gets the
// same noise as in a render of the whole frame. The input view ends at the
// band's own last row: the halo rows below it are the smoothing's, in the
// output alone (a kernel works on the rows both views hold).
//
// Grain is smoothed by the host inside each band's command, on that band's
// output alone (band_halo.h). A band's views then reach as many halo rows above
// and below its own as the smoothing's support (none past the frame's edges),
// and only its own rows are kept: where the halo is at most half a band and
// there are two bands a thread or more, the band renders in place, over its
// neighbours' rows, while neither neighbour runs (the even bands first, whose
// halos land in odd bands not yet started, which render those rows again; then
// the odd ones, which keep the rows aside and put them back); otherwise it
// renders into an output of its own and only its own rows are copied into the
// frame. A band's guess at the support is what the
// latest render command needed; a band whose guess was short is refused by the
// smoothing and rendered again with the support it asked for, so a change of
// Grain Size costs the bands that started before the first refusal a second
// pass, and never changes a byte.
//
// Bands keep every pixel in place only where every band row is a row of the
// layer: a frame whose input and output differ in size, or whose images reach
// below the layer at the current resolution, goes as one command.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "standin/effect_instance.h"
#include "standin/image.h"
#include "standin/row_span.h"

namespace vozezuva::standin {

// A band's rows of the frame.
using BandRows = RowSpan;

// Told that a band's own rows of the output are final (called on the thread
// that rendered the band, bands in any order; a frame that goes as one command
// is one band), so that a caller can send them on while the rest renders. It
// must not throw.
using BandFinished = std::function<void(const BandRows &)>;

// Told, just before a band's render command (again before each retry), its own
// rows and the rows of the input its command reads (its own and its halo rows
// above), on the thread that renders it, so that a caller can make those input
// rows just in time, while they are still in the caches. A band's reads
// overlap the band above it by its halo. It must not throw.
using BandStarting = std::function<void(const BandRows &own, const BandRows &reads)>;

// How a frame is split: `bands` bands of consecutive rows, in order from the
// top, taken one at a time by whichever of at most `threads` threads is free.
//
// tailRows 0: the bands are of equal size (bandRows). tailRows > 0: they
// shrink from the top down, each taking 1 / (2 x threads) of the rows still
// left, rounded up, but never fewer than tailRows (the last one what is left),
// so that the threads end their last bands close together however unevenly
// they ran; `bands` is then how many that makes (taperedSplit). A caller that
// raises `bands` above that count gets that many equal bands instead.
//
// haloRows > 0 (tapered bands of a smoothed frame): each band renders that many
// halo rows above and below its own (none past the frame's edges), and a
// tapered band is made up to 3 rows larger where that makes its rows with its
// halos a multiple of kSmoothingRowsAtOnce (smoothing.h): the smoothing's
// passes along the rows take that many rows at a time, and a band of other
// sizes pays for the rows its last group lacks. A band that would leave fewer
// rows than that after it takes them too.
struct BandSplit {
    int32_t bands = 1;
    int32_t threads = 1;
    int32_t tailRows = 0;
    int32_t haloRows = 0;
};

// The tapered split of `height` rows on `threads` threads down to `tailRows`
// rows a band, for bands with `haloRows` halo rows a side, its `bands` counted.
BandSplit taperedSplit(int32_t height, int threads, int32_t tailRows, int32_t haloRows = 0);

// The split renderInBands gives a frame of width x height pixels on `threads`
// threads when the smoothing reaches `support` rows (smoothing.h; 0 without it):
// several bands a thread, so that a thread slowed down by anything (another
// process, a band that costs more) is made up for by the others taking more
// bands, but each band big enough that its fixed cost (one render command, its
// halo rows for the smoothing) stays small; never fewer bands than threads
// while there are rows for them. The bands are tapered (large ones first, small
// ones last): without smoothing the last ones are at least 8 rows and 65536
// pixels; with it at least 8 rows, 131072 pixels and 12 x support rows, since
// every band costs its halo rows again, and fewer, larger bands at the top
// render fewer of them than equal bands as small as the last; their haloRows
// is the support. One band when threads <= 1.
BandSplit bandSplit(int32_t width, int32_t height, int threads, int32_t support);

// Renders one frame of `input` into `output` (already sized) as bands on up to
// `threads` threads, split by bandSplit with the latest render command's
// smoothing support as the guess. Byte-identical to effect.render(request,
// input, output). threads <= 1 is one command.
CommandResult renderInBands(EffectInstance &effect, const RenderRequest &request,
                            Image &input, Image &output, int threads,
                            const BandFinished &finished = {}, const BandStarting &starting = {});

// The same with the split given: split.bands bands, each its own render command,
// on up to split.threads threads. split.bands <= 1 is one command.
//
// More bands than rows give one band per row. The frame's result is that of the
// first band (from the top) that failed, with its code and message, else the
// first band's; a message is shown once. The output then holds what the
// failing bands' commands left in their rows, as after one failing command.
// An exception from a band (no memory) is rethrown once every band has ended.
CommandResult renderInBands(EffectInstance &effect, const RenderRequest &request,
                            Image &input, Image &output, BandSplit split,
                            const BandFinished &finished = {}, const BandStarting &starting = {});

// The rows [first, end) of band `index` of `count` bands over `height` rows:
// consecutive, in order, sizes differing by at most one.
BandRows bandRows(int32_t height, int32_t count, int32_t index);

// Every band of `split` over `height` rows, in order from the top (no more
// bands than rows).
std::vector<BandRows> splitRows(int32_t height, const BandSplit &split);

}  // namespace vozezuva::standin
