#include "lattice.h"

#include <array>
#include <cstddef>

namespace vozezuva::render {

double floorWhole(double value) {
    const int32_t n = truncToInt32(value);
    // Stepping down in double keeps the result defined when the truncation has
    // saturated at INT32_MIN; inside the int32 range it is the same whole number.
    if (value < 0.0 && value != static_cast<double>(n)) return static_cast<double>(n) - 1.0;
    return static_cast<double>(n);
}

namespace {

// Six control values per entry: the keys two steps before the current one to
// three steps after it, so that a phase offset in [-1, 1) plus a fraction in
// [0, 1] always finds the four control values of its B-spline segment.
constexpr std::size_t kKeyStreams = 6;
constexpr int32_t kFirstKeyStep = -2;

// The stream of the key `index` steps after the first: seed + (index - 2) step,
// modulo 2^32.
LatticeStream keyStream(uint32_t seed, uint32_t step, int32_t index) {
    const uint32_t stepsFromSeed = static_cast<uint32_t>(kFirstKeyStep + index);
    return LatticeStream(keyStreamStart(seed + stepsFromSeed * step));
}

}  // namespace

void buildLattice(uint32_t seed, uint32_t step, float fraction, Lattice &lattice) {
    std::array<LatticeStream, kKeyStreams> keyStreams{
        keyStream(seed, step, 0), keyStream(seed, step, 1), keyStream(seed, step, 2),
        keyStream(seed, step, 3), keyStream(seed, step, 4), keyStream(seed, step, 5)};
    LatticeStream phaseOffsets(kPhaseOffsetStreamStart);

    // Storage order, row by row: every entry advances all seven streams once.
    for (float &entry : lattice) {
        std::array<float, kKeyStreams> c{};
        for (std::size_t k = 0; k < kKeyStreams; ++k) c[k] = keyStreams[k].next();
        const float r = phaseOffsets.next();

        // Position of the entry on its curve, in steps from the current key: the
        // segment before it for a negative position, the one after it past 1.
        const float o = r + fraction;
        if (o < 0.0f) {
            const float t = static_cast<float>(static_cast<double>(o) + 1.0);
            entry = bsplineBlend(c[0], c[1], c[2], c[3], t);
        } else if (o > 1.0f) {
            const float t = static_cast<float>(static_cast<double>(o) - 1.0);
            entry = bsplineBlend(c[2], c[3], c[4], c[5], t);
        } else {
            entry = bsplineBlend(c[1], c[2], c[3], c[4], o);
        }
    }
}

}  // namespace vozezuva::render
