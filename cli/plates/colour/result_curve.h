// The way back's colour curve, made for the values it is handed. The way back
// converts w + (after - before) / 255 to the plate's space, where w is the kept
// working value and `before` its quantised byte; for w in [0, 1] that is
// (after + r) / 255 with r = 255 w - before in [-0.5, 0.5], clamped to [0, 1].
// So the converted value is a function of the module's byte and a residual of
// at most half a step: per byte, a quadratic in r, fitted to the library's
// processor once per process and checked there at many residuals of each byte.
// Its coefficients are one 16-byte record per byte, which eight lanes load
// with eight scalar loads (gathers are slower on the build machine).
//
// A byte whose quadratic strays more than kBound from the processor anywhere
// (the kink where a curve's straight toe meets its power law falls inside one
// byte), and every w outside [0, 1], take the general curve (channel_curves.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/plates/colour/octave_curve.h"

namespace vozezuva::cli::plates {

// c0 + c1 u + c2 u^2 for the residual u of the record's byte; `fits` has all
// bits set where the quadratic may be used, none where it may not.
struct alignas(16) ResultRecord {
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    float fits = 0.0f;
};

class ResultCurves {
public:
    // Largest distance of a kept quadratic from the processor, relative (and
    // at least this much of 1e-6, where the transform passes through 0).
    static constexpr double kBound = 1e-5;

    // The records of channel c (0 red, 1 green, 2 blue), one per byte.
    const ResultRecord *records(int channel) const { return records_[channel].data(); }

    // Made from the processor between two colour spaces; null where there is
    // none (the same space) or it mixes channels.
    static std::unique_ptr<ResultCurves> between(const std::string &from, const std::string &to);

private:
    std::array<std::array<ResultRecord, 256>, 3> records_;
};

inline bool recordFits(const ResultRecord &record) { return bitsOfFloat(record.fits) != 0; }

// The quadratic of one residual, in the order the eight-lane form runs it.
template <class F>
[[gnu::always_inline]] inline F resultQuadratic(F c0, F c1, F c2, F u) {
    return c0 + u * (c1 + u * c2);
}

// The curves between two spaces, made once per process and pair; null as above.
const ResultCurves *resultCurvesBetween(const std::string &from, const std::string &to);

}  // namespace vozezuva::cli::plates
