// A colour transform of the configuration, applied at the speed of a few
// multiplies. Where the transform treats each channel on its own (the built-in
// sRGB and linear curves, and the per-channel transforms of an OpenColorIO
// configuration), it is sampled once per channel:
//
// - into a table with one entry for each of the 65536 values of a float's top
//   16 bits (sign, exponent and 7 mantissa bits), linear between neighbours,
//   which covers every float, negative and above 1 included;
// - and into an OctaveCurve (octave_curve.h): the straight toe near 0 and a
//   polynomial for each of sixteen octaves above it, fitted to the transform and
//   kept only where it is at least as close to the transform as the table is in
//   that octave. The table serves every value the curve does not cover.
//
// Both stay within 4e-5 of the transform, relative (the tests check it, and that
// the fitted curve is never further from it than the table). Transforms that mix
// channels (gamut matrices) run through the library's processor unchanged.
#pragma once

#include <OpenImageIO/color.h>

#include <array>
#include <string>
#include <vector>

#include "cli/plates/colour/octave_curve.h"
#include "cli/plates/frame/plate_lanes.h"

namespace vozezuva::cli::plates {

class ChannelCurves {
public:
    // The identity for a null processor.
    explicit ChannelCurves(OIIO::ColorProcessorHandle processor);

    bool identity() const { return !processor_; }
    // Converts red, green and blue of `count` pixels of four floats (red,
    // green, blue, alpha) in place; alpha is left alone.
    void apply(float *rgba, int count) const;
    // The same for `count` pixels held as three arrays, eight values at a time
    // where `loops` and the processor allow (the same bits either way).
    void applyPlanes(float *red, float *green, float *blue, int count,
                     Loops loops = Loops::Fastest) const;

    // For loops that run the curves in their own registers (the way in to the
    // module): whether each channel is a fitted curve over a table (false for
    // the identity and for transforms that run through the processor), and the
    // curve and table of `channel` when it is.
    bool perChannel() const { return tabled_; }
    const OctaveCurve &curve(int channel) const { return curves_[shared_ ? 0 : channel]; }
    const float *table(int channel) const { return tables_[shared_ ? 0 : channel].data(); }

    // For the tests: the table of `channel` alone, and its fitted curve (null
    // for transforms that run through the processor).
    float tabled(int channel, float value) const;
    const OctaveCurve *octaves(int channel) const;

private:
    OIIO::ColorProcessorHandle processor_;
    bool tabled_ = false;
    bool shared_ = false;  // one table and curve serve all three channels
    std::array<std::vector<float>, 3> tables_;
    std::array<OctaveCurve, 3> curves_;
};

// The curves between two colour spaces of the configuration, made once per
// process and pair (sampling and fitting take about 15 ms). Throws what
// colorProcessor throws.
const ChannelCurves &curvesBetween(const std::string &from, const std::string &to);

}  // namespace vozezuva::cli::plates
