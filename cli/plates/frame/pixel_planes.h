// A piece of a plate row held as one array per channel: the colour channels as
// floats, and alpha (1 where the plate has none). The colour curves and the
// per-channel steps of the frame loops run over these arrays eight values at a
// time; reading and writing them is where a plate's layout and pixel type are
// dealt with.
//
// Half plates of four channels (red, green, blue, alpha: a compositor's EXR)
// and of three (RGB) are converted eight pixels at a time with the processor's
// conversion instructions and shuffles; other layouts one value at a time. The values are
// the same either way: half to float is exact, and float to half rounds to
// nearest even in both.
#pragma once

#include <cstdint>

#include "cli/plates/frame/plate_lanes.h"

namespace vozezuva::cli::plates {

inline constexpr int kPieceWidth = 256;  // pixels: four arrays of 1 KB stay in the first-level cache

struct PixelPlanes {
    alignas(32) float colour[3][kPieceWidth];
    alignas(32) float alpha[kPieceWidth];
};

// Channels 0 to 2, and 3 as alpha when `hasAlpha`, of `count` pixels of
// `channels` values each.
template <typename T>
void readPlanes(const T *pixels, int channels, bool hasAlpha, int count, PixelPlanes &planes, Loops loops);

// Alpha alone (1 where the plate has none); the colour arrays are left as they
// were.
template <typename T>
void readAlpha(const T *pixels, int channels, bool hasAlpha, int count, PixelPlanes &planes, Loops loops);

// Writes colour channel c of pixel x, converted to T, where changed[c][x] is not
// 0; every other value of the pixels keeps its bits.
template <typename T>
void writeChangedColour(T *pixels, int channels, int count, const PixelPlanes &planes,
                        const int32_t (&changed)[3][kPieceWidth], Loops loops);

}  // namespace vozezuva::cli::plates
