// A colour transform of the configuration, applied at the speed of a table
// lookup. Where the transform treats each channel on its own (the built-in
// sRGB and linear curves, and the per-channel transforms of an OpenColorIO
// configuration), it is sampled once into a table per channel: one entry for
// each of the 65536 values of a float's top 16 bits (sign, exponent and 7
// mantissa bits), linear between neighbours. That covers every float, negative
// and above 1 included, within 4e-5 of the transform itself, relative (the tests
// check it). Transforms that mix channels (gamut matrices) run through the
// library's processor unchanged.
#pragma once

#include <OpenImageIO/color.h>

#include <array>
#include <string>
#include <vector>

namespace vozezuva::cli::plates {

class ChannelCurves {
public:
    // The identity for a null processor.
    explicit ChannelCurves(OIIO::ColorProcessorHandle processor);

    bool identity() const { return !processor_; }
    // Converts red, green and blue of `count` pixels of four floats (red,
    // green, blue, alpha) in place; alpha is left alone.
    void apply(float *rgba, int count) const;

private:
    OIIO::ColorProcessorHandle processor_;
    bool tabled_ = false;
    bool shared_ = false;  // one table serves all three channels
    std::array<std::vector<float>, 3> tables_;
};

// The curves between two colour spaces of the configuration, sampled once per
// process and pair (sampling takes a few milliseconds). Throws what
// colorProcessor throws.
const ChannelCurves &curvesBetween(const std::string &from, const std::string &to);

}  // namespace vozezuva::cli::plates
