#include "cli/plates/colour/octave_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vozezuva::cli::plates {
namespace {

constexpr uint32_t kTableEntries = 1u << 16;
constexpr int kFitValues = 1024;    // per octave, for the least squares
constexpr int kCheckValues = 4096;  // per octave, other values, for the comparison
constexpr int kReweightings = 8;    // towards the smallest largest error (Lawson)
// A line holds where it is within this of the transform, relative (a few float
// roundings), or closer than kTiny.
constexpr double kLineTolerance = 1e-6;
constexpr double kTiny = 1e-30;
// Relative distances are taken against at least this much, so a transform
// passing through 0 inside an octave does not divide by 0.
constexpr double kRelativeFloor = 1e-6;

double relativeDistance(double value, double expected) {
    return std::fabs(value - expected) / std::max(std::fabs(expected), kRelativeFloor);
}

bool onLine(double slope, float value, float transformed) {
    const double line = slope * static_cast<double>(value);
    return std::fabs(line - transformed) <= kLineTolerance * std::fabs(transformed) + kTiny;
}

float sampleOne(const ChannelSampler &sample, float value) {
    std::vector<float> one = {value};
    sample(one);
    return one[0];
}

// The toe: from 0 up and down through the table's entries (table[i] is the
// transform of the float with top bits i) for as long as they lie on the line
// through 0 and the transform of a tiny value; the upper end then found to the
// float by halving between the last entry on the line and the first off it.
void fitToe(const ChannelSampler &sample, const float *table, OctaveCurve &curve) {
    const float tiny = std::ldexp(1.0f, -30);
    const float slope = sampleOne(sample, tiny) / tiny;
    if (!std::isfinite(slope) || slope == 0.0f || table[0] != 0.0f) return;
    const auto entryOnLine = [&](uint32_t i) { return onLine(slope, floatOfBits(i << 16), table[i]); };
    uint32_t high = 1;
    while (high < 0x7F80u && entryOnLine(high)) ++high;  // 0x7F80: +infinity
    float toeHigh = std::numeric_limits<float>::infinity();
    if (high < 0x7F80u) {
        uint32_t on = (high - 1) << 16;  // on the line
        uint32_t off = high << 16;       // off it
        while (off - on > 1) {
            const uint32_t middle = on + (off - on) / 2;
            (onLine(slope, floatOfBits(middle), sampleOne(sample, floatOfBits(middle))) ? on : off) = middle;
        }
        toeHigh = floatOfBits(off);
    }
    uint32_t low = 0x8000u;  // -0
    while (low + 1 < 0xFF80u && entryOnLine(low + 1)) ++low;  // 0xFF80: -infinity
    const float toeLow = low + 1 < 0xFF80u ? floatOfBits(low << 16) : -std::numeric_limits<float>::infinity();
    curve.toeSlope = slope;
    curve.toeLow = toeLow;
    curve.toeHigh = toeHigh;
}

// Least squares for the coefficients of t^0 .. t^5, each value weighted by
// `weights` over its transform squared (relative distances), by the normal
// equations (6 x 6, well conditioned for t in [-0.5, 0.5)).
std::array<double, OctaveCurve::kTerms> leastSquares(const std::vector<double> &t,
                                                     const std::vector<double> &y,
                                                     const std::vector<double> &weights) {
    constexpr int n = OctaveCurve::kTerms;
    std::array<double, n * n> a{};
    std::array<double, n> b{};
    for (std::size_t k = 0; k < t.size(); ++k) {
        std::array<double, n> power{};
        power[0] = 1.0;
        for (int i = 1; i < n; ++i) power[i] = power[i - 1] * t[k];
        const double w = weights[k] / std::max(y[k] * y[k], kRelativeFloor * kRelativeFloor);
        for (int i = 0; i < n; ++i) {
            b[i] += w * power[i] * y[k];
            for (int j = 0; j < n; ++j) a[i * n + j] += w * power[i] * power[j];
        }
    }
    for (int i = 0; i < n; ++i) {  // Gauss-Jordan with partial pivoting
        int pivot = i;
        for (int r = i + 1; r < n; ++r) {
            if (std::fabs(a[r * n + i]) > std::fabs(a[pivot * n + i])) pivot = r;
        }
        for (int j = 0; j < n; ++j) std::swap(a[i * n + j], a[pivot * n + j]);
        std::swap(b[i], b[pivot]);
        for (int r = 0; r < n; ++r) {
            if (r == i || a[i * n + i] == 0.0) continue;
            const double factor = a[r * n + i] / a[i * n + i];
            for (int j = 0; j < n; ++j) a[r * n + j] -= factor * a[i * n + j];
            b[r] -= factor * b[i];
        }
    }
    std::array<double, n> c{};
    for (int i = 0; i < n; ++i) c[i] = a[i * n + i] != 0.0 ? b[i] / a[i * n + i] : 0.0;
    return c;
}

double polynomialAt(const std::array<double, OctaveCurve::kTerms> &c, double t) {
    double value = c[OctaveCurve::kTerms - 1];
    for (int d = OctaveCurve::kTerms - 2; d >= 0; --d) value = value * t + c[d];
    return value;
}

// `count` floats spread evenly over the bit patterns [first, end), the k-th at
// `offset` (0 to 1) of its step.
std::vector<float> spread(uint32_t first, uint32_t end, int count, double offset) {
    std::vector<float> values(count);
    const double step = static_cast<double>(end - first) / count;
    for (int k = 0; k < count; ++k) {
        values[k] = floatOfBits(first + static_cast<uint32_t>((k + offset) * step));
    }
    return values;
}

bool allFinite(const std::vector<float> &values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Fits octave `octave` over the floats [first, end) and keeps its polynomial
// when it is at least as close to the transform as the table there.
void fitOctave(const ChannelSampler &sample, const float *table, uint32_t first, uint32_t end,
               int octave, OctaveCurve &curve) {
    const std::vector<float> x = spread(first, end, kFitValues, 0.5);
    std::vector<float> fx = x;
    sample(fx);
    if (!allFinite(fx)) return;
    std::vector<double> t(x.size()), y(x.size()), weights(x.size(), 1.0);
    for (std::size_t k = 0; k < x.size(); ++k) {
        t[k] = static_cast<double>(octavePosition(bitsOfFloat(x[k])));
        y[k] = static_cast<double>(fx[k]);
    }
    std::array<double, OctaveCurve::kTerms> c = leastSquares(t, y, weights);
    for (int round = 0; round < kReweightings; ++round) {
        double total = 0.0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            weights[k] *= relativeDistance(polynomialAt(c, t[k]), y[k]) + 1e-12;
            total += weights[k];
        }
        for (double &w : weights) w /= total;
        c = leastSquares(t, y, weights);
    }
    for (int d = 0; d < OctaveCurve::kTerms; ++d) curve.terms[d][octave] = static_cast<float>(c[d]);

    const std::vector<float> check = spread(first, end, kCheckValues, 0.25);
    std::vector<float> expected = check;
    sample(expected);
    if (!allFinite(expected)) return;
    double polynomialWorst = 0.0;
    double tableWorst = 0.0;
    for (std::size_t k = 0; k < check.size(); ++k) {
        const uint32_t bits = bitsOfFloat(check[k]);
        const float fitted = octavePolynomial(curve, static_cast<uint32_t>(octave), octavePosition(bits));
        polynomialWorst = std::max(polynomialWorst, relativeDistance(fitted, expected[k]));
        tableWorst = std::max(tableWorst, relativeDistance(tableLookUp(table, check[k]), expected[k]));
    }
    if (polynomialWorst <= tableWorst) curve.fitted |= 1u << octave;
}

}  // namespace

OctaveCurve fitOctaveCurve(const ChannelSampler &sample, const float *table) {
    OctaveCurve curve;
    fitToe(sample, table, curve);
    // The octaves start with the one the toe ends in (or at 2^-10 when there is
    // no toe to end, or it never ends).
    const bool toeEnds = curve.toeHigh > 0.0f && std::isfinite(curve.toeHigh);
    curve.firstExponent = toeEnds ? bitsOfFloat(curve.toeHigh) >> 23 : 127u - 10u;
    for (int octave = 0; octave < OctaveCurve::kOctaves; ++octave) {
        const uint32_t exponent = curve.firstExponent + static_cast<uint32_t>(octave);
        if (exponent + 1 >= 0xFFu) break;  // the last octave ends below infinity
        uint32_t first = exponent << 23;
        const uint32_t end = (exponent + 1) << 23;
        if (toeEnds && octave == 0) first = bitsOfFloat(curve.toeHigh);
        fitOctave(sample, table, first, end, octave, curve);
    }
    return curve;
}

}  // namespace vozezuva::cli::plates
