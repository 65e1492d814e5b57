/*
 * Instantiates the shared octave sum for one f32 point per call, once for each lookup; an octave
 * count below 1 gives 0.
 */
#include "fractal.h"

namespace vozezuva::render {

float fractalBilinear(float x, float y, int32_t octaves, const Lattice &lattice) {
    return fractalSum<BilinearLookup, true, float>(x, y, octaves, lattice);
}

float fractalSmoothstep(float x, float y, int32_t octaves, const Lattice &lattice) {
    return fractalSum<SmoothstepLookup, true, float>(x, y, octaves, lattice);
}

float fractalBSpline(float x, float y, int32_t octaves, const Lattice &lattice) {
    // With false the point is not turned: (3, 1) is first looked up near (5.139, 1.713), where the
    // two sums above use (3.426, 6.852).
    return fractalSum<BSplineLookup, false, float>(x, y, octaves, lattice);
}

}  // namespace vozezuva::render
