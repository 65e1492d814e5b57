#include "cli/plates/colour/result_curve.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "cli/plates/colour/plate_color.h"

namespace vozezuva::cli::plates {
namespace {

constexpr int kBytes = 256;
constexpr int kFitValues = 64;     // per byte, for the least squares
constexpr int kCheckValues = 513;  // per byte, evenly spaced, for the check
// Rounding can carry a residual a little past half a step (255 w and the
// quantiser's + 0.5 are rounded), so the check reaches that much further.
constexpr double kReach = 1.0 / 256.0;
constexpr double kRelativeFloor = 1e-6;

// The residuals byte `a` is evaluated at: the clamp to [0, 1] leaves byte 0
// only residuals from 0 up and byte 255 only those up to 0.
std::pair<double, double> domainOf(int a) {
    return {a == 0 ? 0.0 : -0.5, a == kBytes - 1 ? 0.0 : 0.5};
}

std::vector<double> fitResiduals(int a) {
    const auto [low, high] = domainOf(a);
    std::vector<double> u(kFitValues);
    for (int k = 0; k < kFitValues; ++k) {  // Chebyshev points of the domain
        const double node = std::cos(M_PI * (k + 0.5) / kFitValues);
        u[k] = 0.5 * (low + high) + 0.5 * (high - low) * node;
    }
    return u;
}

std::vector<double> checkResiduals(int a) {
    auto [low, high] = domainOf(a);
    if (a != 0) low -= kReach;
    if (a != kBytes - 1) high += kReach;
    std::vector<double> u(kCheckValues);
    for (int k = 0; k < kCheckValues; ++k) u[k] = low + (high - low) * k / (kCheckValues - 1);
    return u;
}

// The value of byte `a` and residual u in the working encoding, as the float
// the processor is handed.
float workingValue(int a, double u) { return static_cast<float>((a + u) / 255.0); }

// Every channel's transform of `values`, one pixel per value (the same value
// in red, green and blue).
std::vector<float> transformed(const OIIO::ColorProcessor &processor, const std::vector<float> &values) {
    std::vector<float> rgba(values.size() * 4);
    for (std::size_t k = 0; k < values.size(); ++k) {
        for (int c = 0; c < 3; ++c) rgba[k * 4 + c] = values[k];
        rgba[k * 4 + 3] = 1.0f;
    }
    const int count = static_cast<int>(values.size());
    processor.apply(rgba.data(), count, 1, 4, sizeof(float), 4 * sizeof(float),
                    static_cast<OIIO::stride_t>(count) * 4 * sizeof(float));
    return rgba;
}

// Least squares for c0 + c1 u + c2 u^2, each value weighted by the inverse of
// its square, so that relative distances count; c0 held at `*held` unless that
// is null.
std::array<double, 3> fitQuadratic(const std::vector<double> &u, const float *y, std::size_t stride,
                                   const float *held) {
    const int first = held ? 1 : 0;
    const double offset = held ? *held : 0.0;
    double a[3][3] = {};
    double b[3] = {};
    for (std::size_t k = 0; k < u.size(); ++k) {
        const double value = y[k * stride];
        const double power[3] = {1.0, u[k], u[k] * u[k]};
        const double w = 1.0 / std::max(value * value, kRelativeFloor * kRelativeFloor);
        for (int i = first; i < 3; ++i) {
            b[i] += w * power[i] * (value - offset);
            for (int j = first; j < 3; ++j) a[i][j] += w * power[i] * power[j];
        }
    }
    for (int i = first; i < 3; ++i) {  // Gauss-Jordan with partial pivoting
        int pivot = i;
        for (int r = i + 1; r < 3; ++r) {
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
        }
        std::swap(a[i], a[pivot]);
        std::swap(b[i], b[pivot]);
        for (int r = first; r < 3; ++r) {
            if (r == i || a[i][i] == 0.0) continue;
            const double factor = a[r][i] / a[i][i];
            for (int j = first; j < 3; ++j) a[r][j] -= factor * a[i][j];
            b[r] -= factor * b[i];
        }
    }
    std::array<double, 3> c{offset, 0.0, 0.0};
    for (int i = first; i < 3; ++i) c[i] = a[i][i] != 0.0 ? b[i] / a[i][i] : 0.0;
    return c;
}

}  // namespace

std::unique_ptr<ResultCurves> ResultCurves::between(const std::string &from, const std::string &to) {
    const OIIO::ColorProcessorHandle processor = colorProcessor(from, to);
    if (!processor || processor->hasChannelCrosstalk()) return nullptr;
    // Every byte's fit and check values through the processor at once.
    std::vector<float> values;
    for (int a = 0; a < kBytes; ++a) {
        for (double u : fitResiduals(a)) values.push_back(workingValue(a, u));
        for (double u : checkResiduals(a)) values.push_back(workingValue(a, u));
    }
    const std::vector<float> rgba = transformed(*processor, values);
    // The clamp makes 0 and 1 the commonest values of bytes 0 and 255: their
    // quadratics give the processor's own values there (0 stays 0, and an
    // associated colour of 1 does not rise above its alpha).
    const std::vector<float> ends = transformed(*processor, {0.0f, 1.0f});
    auto curves = std::make_unique<ResultCurves>();
    for (int c = 0; c < 3; ++c) {
        const float *output = rgba.data() + c;
        for (int a = 0; a < kBytes; ++a, output += 4 * (kFitValues + kCheckValues)) {
            const std::vector<double> fit = fitResiduals(a);
            const std::vector<double> check = checkResiduals(a);
            const float *held = a == 0 ? &ends[c] : a == kBytes - 1 ? &ends[4 + c] : nullptr;
            const std::array<double, 3> k = fitQuadratic(fit, output, 4, held);
            ResultRecord &record = curves->records_[c][a];
            record.c0 = static_cast<float>(k[0]);
            record.c1 = static_cast<float>(k[1]);
            record.c2 = static_cast<float>(k[2]);
            bool fits = true;
            const float *expected = output + 4 * kFitValues;
            for (std::size_t i = 0; i < check.size() && fits; ++i) {
                const float u = static_cast<float>(check[i]);
                const double value = resultQuadratic(record.c0, record.c1, record.c2, u);
                const double want = expected[4 * i];
                fits = std::isfinite(want) &&
                       std::fabs(value - want) <= kBound * std::max(std::fabs(want), kRelativeFloor);
            }
            record.fits = floatOfBits(fits ? 0xFFFFFFFFu : 0u);
        }
    }
    return curves;
}

const ResultCurves *resultCurvesBetween(const std::string &from, const std::string &to) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<ResultCurves>> made;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(from, to);
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, ResultCurves::between(from, to)).first;
    return found->second.get();
}

}  // namespace vozezuva::cli::plates
