// The pixel loops of the per-pixel kernels: rows top to bottom, columns left to
// right, each pixel handed over with the hashes of its position in the layer.
// The row hash is computed once per row; the plain loop computes the column hash
// once per pixel, the group loop once per column.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "noise_context.h"
#include "pixel_lanes.h"
#include "pixel_random.h"

namespace vozezuva::render {

// The rectangle both images cover, from their first row and column: a kernel
// stays inside every image it touches.
inline int32_t commonExtent(int32_t a, int32_t b) { return a < b ? a : b; }

// The plain loop: calls pixel(x, y, columnHash, rowHash) for every pixel of the
// width x height rectangle; nothing when either side is 0 or less. The visitors
// are lambdas the compiler inlines: no indirect call per pixel.
template <class Pixel>
inline void walkPixels(int32_t width, int32_t height, const LayerGeometry &layer, Pixel &&pixel) {
    if (width <= 0 || height <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t rowHash = layerHash(y, layer.originY);
        for (int32_t x = 0; x < width; ++x) {
            pixel(x, y, layerHash(x, layer.originX), rowHash);
        }
    }
}

#if VOZEZUVA_PIXEL_LANES

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // vectors between inlined functions only

// What the groups take from their columns (hashes, the column parts of the
// streams) depends on the column alone, so the group loop forms it for a strip
// of columns once and walks every row over the strip. A strip is 4096 columns,
// so a frame up to 4096 pixels wide is one strip walked row by row; its words
// take 80 KB of stack for the time noise, 16 KB for the hashes. Strips of 1024
// columns, whose words stay in the first-level cache, were slower (Uniform 216
// -> 165 to 190 Mpix/s, the image then read in runs of 4 KB a row). Uniform 52.4
// -> 50.3 instructions per pixel (callgrind, 3840 x 2160) with the hashes alone
// against hashing every group of every row.
inline constexpr int32_t kStripColumns = 4096;
static_assert(kStripColumns % lanes::kLanes == 0);

// The strips and rows both group walkers share: row(x0, columns, y, rowHash,
// words, oneGroup) walks one row of a strip, whose group at column x0 + x takes
// words[x / 8]; oneGroup(x) does that group by group(), or failing that pixel by
// pixel. The row's end past its last pair is left to rowEnd below.
template <class Columns, class Group, class Pixel, class Row>
inline void walkStripRows(int32_t width, int32_t height, const LayerGeometry &layer,
                          Columns &&columnWords, Group &&group, Pixel &&pixel, Row &&row) {
    if (width <= 0 || height <= 0) return;
    using Words = decltype(columnWords(lanes::U32{}));
    alignas(32) uint32_t hashes[kStripColumns];
    Words words[kStripColumns / lanes::kLanes];
    for (int32_t first = 0;; first += kStripColumns) {
        const int32_t columns = commonExtent(width - first, kStripColumns);
        // Whole groups, the last one past the strip's end if need be: the arrays
        // have room for them.
        for (int32_t i = 0; i < columns; i += lanes::kLanes) {
            const lanes::U32 groupHashes = lanes::columnHashes(first + i, layer.originX);
            std::memcpy(hashes + i, &groupHashes, sizeof groupHashes);
            words[i / lanes::kLanes] = columnWords(groupHashes);
        }
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t rowHash = layerHash(y, layer.originY);
            const auto oneGroup = [&](int32_t x) {
                if (group(first + x, y, words[x / lanes::kLanes], rowHash)) return;
                for (int32_t i = x; i < x + lanes::kLanes; ++i) pixel(first + i, y, hashes[i], rowHash);
            };
            int32_t x = row(first, columns, y, rowHash, words, oneGroup);
            if (columns - x >= lanes::kLanes) {
                oneGroup(x);
                x += lanes::kLanes;
            }
            for (; x < columns; ++x) pixel(first + x, y, hashes[x], rowHash);
        }
        if (width - first <= kStripColumns) break;
    }
}

// The same rectangle in groups of eight pixels of a row, two groups at a time.
// columnWords(columnHashes) gives what a group takes from its eight columns,
// once per strip; pair(x, y, firstWords, secondWords, rowHash) does pixels
// x .. x + 15 and group(x, y, words, rowHash) pixels x .. x + 7; each returns
// false, having written nothing, when it cannot do its pixels, which then go to
// the smaller step (a pair to its two groups, a group to pixel() one by one).
// The end of a row shorter than a group goes to pixel() as in walkPixels. Strip
// by strip, each row of a strip top to bottom.
//
// Two groups a step give the processor two independent chains of about 150
// instructions each to overlap: one group's steps depend on one another from
// the pixel load to the store, and a group alone left the core waiting on them
// (llvm-mca -mcpu=znver3: 162 cycles per group, where its instructions keep the
// busiest vector pipe 81 cycles). Uniform 163 -> 209 Mpix/s with the
// scheduling of render/CMakeLists.txt (one core of the AMD EPYC build machine,
// 3840 x 2160).
//
// kPairsPerStep > 1 hands over that many pairs before looking at their results,
// so that a kernel whose pairs never fail has them all in one run of
// instructions: Grain's generation, whose loop keeps every value in registers,
// takes two (both Grain passes 175-179 -> 189-192 Mpix/s, interleaved runs at
// load 14); the kernels that finish pixels spill with four groups and were
// slower (Uniform 220 -> 178-195).
template <int kPairsPerStep = 1, class Columns, class Pair, class Group, class Pixel>
inline void walkPixelGroups(int32_t width, int32_t height, const LayerGeometry &layer,
                            Columns &&columnWords, Pair &&pair, Group &&group, Pixel &&pixel) {
    static_assert(kPairsPerStep >= 1);
    walkStripRows(width, height, layer, columnWords, group, pixel,
                  [&](int32_t first, int32_t columns, int32_t y, uint32_t rowHash,
                      const auto *words, const auto &oneGroup) {
        // The pairs of one step, then those left over, one a step.
        const auto pairsFrom = [&](int32_t x, auto pairs) {
            constexpr int32_t count = decltype(pairs)::value;
            bool done[count];
            for (int32_t p = 0; p < count; ++p) {
                const int32_t g = x / lanes::kLanes + 2 * p;
                done[p] =
                    pair(first + x + 2 * p * lanes::kLanes, y, words[g], words[g + 1], rowHash);
            }
            for (int32_t p = 0; p < count; ++p) {
                if (done[p]) continue;
                oneGroup(x + 2 * p * lanes::kLanes);
                oneGroup(x + (2 * p + 1) * lanes::kLanes);
            }
        };
        constexpr int32_t kStepColumns = 2 * kPairsPerStep * lanes::kLanes;
        int32_t x = 0;
        for (; columns - x >= kStepColumns; x += kStepColumns) {
            pairsFrom(x, std::integral_constant<int32_t, kPairsPerStep>{});
        }
        for (; columns - x >= 2 * lanes::kLanes; x += 2 * lanes::kLanes) {
            pairsFrom(x, std::integral_constant<int32_t, 1>{});
        }
        return x;
    });
}

// walkPixelGroups with each pair in two stages, the second one pair behind:
// stage(x, y, firstWords, secondWords, rowHash) does the first part of pixels
// x .. x + 15 and returns what the second needs; finish(x, y, staged) ends
// them, returning false, having written nothing, when it cannot, and the pair
// then goes to group() and pixel() as in walkPixelGroups. Each step stages the
// next pair before it finishes the current one, so that a stage and a finish
// whose instructions run without a branch (lanes::finishPixelPairInDomain)
// form one run of instructions, which the scheduling of render/CMakeLists.txt
// interleaves: four independent chains of about half a pair's length each,
// where walkPixelGroups gives two of the whole length. A stage reads only its
// own pixels, and the pair before it has stored none of those, so a kernel that
// works in place sees every pixel before it is written.
//
// Squared: llvm-mca 13.3 -> 12.7 cycles per pixel, 200-203 -> 210-211 Mpix/s
// (best of 7, interleaved runs on one core of the AMD EPYC build machine,
// 3840 x 2160). Uniform and Grain's combination gained nothing (Grain's lost:
// the staged colours spill), so they keep walkPixelGroups.
template <class Columns, class Stage, class Finish, class Group, class Pixel>
inline void walkPixelPairsStaged(int32_t width, int32_t height, const LayerGeometry &layer,
                                 Columns &&columnWords, Stage &&stage, Finish &&finish,
                                 Group &&group, Pixel &&pixel) {
    walkStripRows(width, height, layer, columnWords, group, pixel,
                  [&](int32_t first, int32_t columns, int32_t y, uint32_t rowHash,
                      const auto *words, const auto &oneGroup) {
        constexpr int32_t kPairColumns = 2 * lanes::kLanes;
        int32_t x = 0;
        if (columns < kPairColumns) return x;
        const auto finishOrSplit = [&](int32_t at, const auto &staged) {
            if (finish(first + at, y, staged)) return;
            oneGroup(at);
            oneGroup(at + lanes::kLanes);
        };
        auto current = stage(first, y, words[0], words[1], rowHash);
        for (; columns - x >= 2 * kPairColumns; x += kPairColumns) {
            const int32_t g = x / lanes::kLanes + 2;
            const auto next = stage(first + x + kPairColumns, y, words[g], words[g + 1], rowHash);
            finishOrSplit(x, current);
            current = next;
        }
        finishOrSplit(x, current);
        return x + kPairColumns;
    });
}

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES

}  // namespace vozezuva::render
