/*
 * Turns a colour transform into curves per channel and applies them in place to interleaved pixels
 * or to separate planes. The constructor samples the processor into tables and fits octave curves
 * with further samples; apply and applyPlanes then evaluate curve and table together, eight values
 * at a time where lanes are in use. A transform that mixes channels gets no tables and goes
 * through the processor, and a null one changes nothing. curvesBetween keeps one finished object
 * per pair of colour spaces for the life of the process.
 */
#include "cli/plates/colour/channel_curves.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#if VOZEZUVA_PLATE_LANES
#include <immintrin.h>
#endif

#include "cli/plates/colour/curve_lanes.h"
#include "cli/plates/colour/octave_fit.h"
#include "cli/plates/colour/plate_color.h"

namespace vozezuva::cli::plates {
namespace {

constexpr uint32_t kEntries = 1u << 16;

// Runs the processor on the three colour channels of `values` pixels at once.
void runProcessor(const OIIO::ColorProcessor &processor, float *rgba, int count) {
    // The pixels pass as an image one row high, packed without gaps. The count is widened before
    // the multiplication so that the row's byte length is not computed in int.
    processor.apply(rgba, count, 1, 4, sizeof(float), 4 * sizeof(float),
                    static_cast<OIIO::stride_t>(count) * 4 * sizeof(float));
}

void applyCurvePlain(const OctaveCurve &curve, const float *table, float *values, int count) {
    for (int i = 0; i < count; ++i) values[i] = evaluateCurve(curve, table, values[i]);
}

#if VOZEZUVA_PLATE_LANES
// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Runs of this many values share a window (a row piece of the frame loops).
constexpr int kWindowRun = 256;

// Two groups of eight a round, so that their chains of multiplies and adds
// overlap. Three channels of a 4K frame of ramps, one core of the build machine
// (AMD EPYC, Zen 3, shared): about 67 ms one value at a time, 15 ms here; AVX2
// gathers from the table were slower than one-value look-ups on this machine.
[[gnu::target("avx2,f16c")]] void applyCurveLanes(const OctaveCurve &curve, const float *table,
                                                  float *values, int count) {
    const CurveLanes lanes(curve, table);
    CurveWindow window;
    // Holds two groups of inputs; the aligned stores below need the 32-byte alignment, which
    // original + 8 has as well.
    alignas(32) float original[16];
    int i = 0;
    while (i + 8 <= count) {
        // Runs end on a multiple of eight. With count 300 the first run ends at 256 and the second
        // at 296 (44 / 8 * 8 = 40), which leaves four values for the plain loop.
        const int runEnd = i + std::min(kWindowRun, (count - i) / 8 * 8);
        // The window must be chosen before the loops below overwrite this run's values.
        const CurveFit fit = lanes.windowFor(values + i, runEnd - i, window);
        if (fit == CurveFit::Exact) {
            for (; i + 16 <= runEnd; i += 16) {
                const __m256 x0 = _mm256_loadu_ps(values + i);
                const __m256 x1 = _mm256_loadu_ps(values + i + 8);
                _mm256_storeu_ps(values + i, lanes.exact(x0, window));
                _mm256_storeu_ps(values + i + 8, lanes.exact(x1, window));
            }
        }
        // An exact run has fewer than sixteen values left here, so it skips the next loop, and a
        // remaining group of eight still uses the window.
        const CurveWindow *picked = fit == CurveFit::Octaves ? nullptr : &window;
        for (; i + 16 <= runEnd; i += 16) {
            const __m256 x0 = _mm256_loadu_ps(values + i);
            const __m256 x1 = _mm256_loadu_ps(values + i + 8);
            int uncovered0 = 0;
            int uncovered1 = 0;
            _mm256_storeu_ps(values + i, lanes.polynomial(x0, picked, uncovered0));
            _mm256_storeu_ps(values + i + 8, lanes.polynomial(x1, picked, uncovered1));
            if ((uncovered0 | uncovered1) != 0) {
                // The results have already replaced the inputs in values, so the look-ups read the
                // inputs from a copy of the registers.
                _mm256_store_ps(original, x0);
                _mm256_store_ps(original + 8, x1);
                lanes.lookUpUncovered(original, uncovered0, values + i);
                lanes.lookUpUncovered(original + 8, uncovered1, values + i + 8);
            }
        }
        for (; i + 8 <= runEnd; i += 8) _mm256_storeu_ps(values + i, lanes(_mm256_loadu_ps(values + i), picked));
    }
    // Fewer than eight values remain, or the whole input when count is below eight.
    applyCurvePlain(curve, table, values + i, count - i);
}
#pragma GCC diagnostic pop
#endif

void applyCurve(const OctaveCurve &curve, const float *table, float *values, int count, Loops loops) {
#if VOZEZUVA_PLATE_LANES
    if (useLanes(loops)) {
        applyCurveLanes(curve, table, values, count);
        return;
    }
#endif
    (void)loops;
    applyCurvePlain(curve, table, values, count);
}

}  // namespace

ChannelCurves::ChannelCurves(OIIO::ColorProcessorHandle processor)
    : processor_(std::move(processor)) {
    // Leaves tabled_ false, which the other methods read as identity for a null processor and as a
    // mixing transform otherwise.
    if (!processor_ || processor_->hasChannelCrosstalk()) return;
    // Every sample value in all three channels at once, through the processor.
    std::vector<float> samples(static_cast<std::size_t>(kEntries) * 4);
    for (uint32_t i = 0; i < kEntries; ++i) {
        // The index becomes the float's top 16 bits: i = 0x3F80 gives 0x3F800000, which is 1.0.
        const float value = floatOfBits(i << 16);
        for (int c = 0; c < 3; ++c) samples[i * 4 + c] = value;
        samples[i * 4 + 3] = 1.0f;
    }
    runProcessor(*processor_, samples.data(), static_cast<int>(kEntries));
    for (int c = 0; c < 3; ++c) {
        tables_[c].resize(kEntries + 1);
        for (uint32_t i = 0; i < kEntries; ++i) tables_[c][i] = samples[i * 4 + c];
        // One entry past the end gives index 65535 a right-hand neighbour to interpolate towards.
        tables_[c][kEntries] = tables_[c][kEntries - 1];
    }
    tabled_ = true;
    shared_ = tables_[1] == tables_[0] && tables_[2] == tables_[0];
    if (shared_) {
        tables_[1].clear();
        tables_[2].clear();
    }
    // With a shared table the other two are empty by now, so one fit on channel 0 has to do.
    for (int c = 0; c < (shared_ ? 1 : 3); ++c) {
        // Replaces the given values by channel c's output of the transform itself, not of the
        // table. Feeding the same value to all three channels is sound because the constructor has
        // ruled out crosstalk.
        const ChannelSampler sample = [&](std::vector<float> &values) {
            std::vector<float> rgba(values.size() * 4);
            for (std::size_t k = 0; k < values.size(); ++k) {
                for (int channel = 0; channel < 3; ++channel) rgba[k * 4 + channel] = values[k];
                rgba[k * 4 + 3] = 1.0f;
            }
            runProcessor(*processor_, rgba.data(), static_cast<int>(values.size()));
            for (std::size_t k = 0; k < values.size(); ++k) values[k] = rgba[k * 4 + c];
        };
        curves_[c] = fitOctaveCurve(sample, tables_[c].data());
    }
}

void ChannelCurves::apply(float *rgba, int count) const {
    if (!processor_) return;
    if (!tabled_) {
        runProcessor(*processor_, rgba, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = evaluateCurve(curve(c), table(c), rgba[i * 4 + c]);
    }
}

void ChannelCurves::applyPlanes(float *red, float *green, float *blue, int count, Loops loops) const {
    if (!processor_) return;
    if (tabled_) {
        float *planes[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c) applyCurve(curve(c), table(c), planes[c], count, loops);
        return;
    }
    // A mixing transform needs red, green and blue together, so the planes are interleaved piece
    // by piece in a small stack buffer: 600 pixels go as 256, 256 and 88. The alpha of 1 is filler
    // and is not copied back.
    constexpr int kPiece = 256;
    float rgba[kPiece * 4];
    for (int start = 0; start < count; start += kPiece) {
        const int n = std::min(kPiece, count - start);
        for (int i = 0; i < n; ++i) {
            rgba[i * 4 + 0] = red[start + i];
            rgba[i * 4 + 1] = green[start + i];
            rgba[i * 4 + 2] = blue[start + i];
            rgba[i * 4 + 3] = 1.0f;
        }
        runProcessor(*processor_, rgba, n);
        for (int i = 0; i < n; ++i) {
            red[start + i] = rgba[i * 4 + 0];
            green[start + i] = rgba[i * 4 + 1];
            blue[start + i] = rgba[i * 4 + 2];
        }
    }
}

// Gives the table's value alone, without the fitted curve; a transform that has no tables returns
// the value unchanged.
float ChannelCurves::tabled(int channel, float value) const {
    if (!processor_) return value;
    return tabled_ ? tableLookUp(table(channel), value) : value;
}

// Null for the identity and for mixing transforms, so callers must test the result.
const OctaveCurve *ChannelCurves::octaves(int channel) const {
    return tabled_ ? &curve(channel) : nullptr;
}

const ChannelCurves &curvesBetween(const std::string &from, const std::string &to) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<ChannelCurves>> made;
    // Held while the curves are built, so two threads asking for the same pair cannot both sample
    // it; requests for other pairs wait too.
    std::lock_guard<std::mutex> lock(mutex);
    // The pair is ordered, so the reverse conversion has its own entry. If colorProcessor throws,
    // the entry stays empty and the next call tries again.
    std::unique_ptr<ChannelCurves> &curves = made[{from, to}];
    if (!curves) curves = std::make_unique<ChannelCurves>(colorProcessor(from, to));
    return *curves;
}

}  // namespace vozezuva::cli::plates
