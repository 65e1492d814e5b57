#include "cli/plates/channel_curves.h"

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

#include "cli/plates/octave_fit.h"
#include "cli/plates/plate_color.h"

namespace vozezuva::cli::plates {
namespace {

constexpr uint32_t kEntries = 1u << 16;

// Runs the processor on the three colour channels of `values` pixels at once.
void runProcessor(const OIIO::ColorProcessor &processor, float *rgba, int count) {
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

// The coefficient of one term for each lane's octave (vpermps reads the
// octave's low three bits; its fourth picks the register).
[[gnu::target("avx2,f16c")]] inline __m256 octaveTerm(__m256 low, __m256 high, __m256i octave, __m256 upper) {
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, octave), _mm256_permutevar8x32_ps(high, octave), upper);
}

// evaluateCurve on eight values at a time. The coefficients of the sixteen
// octaves sit in two registers per term, picked per lane with vpermps (which
// reads the octave's low three bits) and a blend on its fourth bit; the toe is a
// blend too. Lanes that neither covers go to the table one at a time.
//
// Picking is the dearest part (a vpermps or blend costs about a cycle on the
// build machine, and a value of the sixteen octaves needs three per term), so
// a run of values whose octaves all lie within eight consecutive ones picks
// from a window of those eight (one vpermps per term). Values of a row piece
// mostly do: a run spans more than eight octaves only where a piece holds both
// values above 2^k and below 2^(k-8) outside the toe. Either way each lane gets
// its own octave's coefficients, so the values are the same.
struct CurveLanes {
    __m256 low[OctaveCurve::kTerms];
    __m256 high[OctaveCurve::kTerms];
    __m256i firstExponent, fitted, mantissa, exponentZero, toeHighBits;
    __m256 middle, toeLow, toeHigh, toeSlope;
    const OctaveCurve &curve;

    [[gnu::target("avx2,f16c")]] explicit CurveLanes(const OctaveCurve &octaves) : curve(octaves) {
        for (int d = 0; d < OctaveCurve::kTerms; ++d) {
            low[d] = _mm256_load_ps(octaves.terms[d]);
            high[d] = _mm256_load_ps(octaves.terms[d] + 8);
        }
        firstExponent = _mm256_set1_epi32(static_cast<int>(octaves.firstExponent));
        fitted = _mm256_set1_epi32(static_cast<int>(octaves.fitted));
        mantissa = _mm256_set1_epi32(0x007FFFFF);
        exponentZero = _mm256_set1_epi32(0x3F800000);
        toeHighBits = _mm256_set1_epi32(static_cast<int>(bitsOfFloat(octaves.toeHigh)));
        middle = _mm256_set1_ps(1.5f);
        toeLow = _mm256_set1_ps(octaves.toeLow);
        toeHigh = _mm256_set1_ps(octaves.toeHigh);
        toeSlope = _mm256_set1_ps(octaves.toeSlope);
    }

    // The eight octaves from `first` on, one register per term.
    struct Window {
        __m256 terms[OctaveCurve::kTerms];
        __m256i first;
    };

    // The window that holds the octave of every value of `values` [0, count)
    // (a multiple of eight) that has a polynomial and is not in the toe; false
    // when no eight
    // consecutive octaves do. The smallest such value's bits (the others made
    // the largest unsigned number) and the largest non-negative value's bits,
    // eight lanes at a time, then their octaves.
    [[gnu::target("avx2,f16c")]] bool windowFor(const float *values, int count, Window &window) const {
        __m256i smallest = _mm256_set1_epi32(-1);
        __m256i largest = _mm256_setzero_si256();
        for (int i = 0; i < count; i += 8) {
            const __m256i bits = _mm256_castps_si256(_mm256_loadu_ps(values + i));
            // Below the toe's upper end (negative values too, as signed
            // integers) nothing needs a polynomial.
            const __m256i below = _mm256_cmpgt_epi32(toeHighBits, bits);
            smallest = _mm256_min_epu32(smallest, _mm256_or_si256(bits, below));
            largest = _mm256_max_epi32(largest, bits);
        }
        alignas(32) uint32_t low[8];
        alignas(32) int32_t high[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(low), smallest);
        _mm256_store_si256(reinterpret_cast<__m256i *>(high), largest);
        uint32_t least = 0xFFFFFFFFu;
        int32_t most = 0;
        for (int lane = 0; lane < 8; ++lane) {
            least = std::min(least, low[lane]);
            most = std::max(most, high[lane]);
        }
        if (least == 0xFFFFFFFFu) least = 0;  // all in the toe or negative: any window
        // Octaves below the first and past the last have no polynomial.
        const int exponent = static_cast<int>(curve.firstExponent);
        const int first = std::clamp(static_cast<int>(least >> 23) - exponent, 0, OctaveCurve::kOctaves - 1);
        const int last = std::clamp((most >> 23) - exponent, 0, OctaveCurve::kOctaves - 1);
        if (last - first >= 8) return false;
        const int start = std::min(first, OctaveCurve::kOctaves - 8);
        for (int d = 0; d < OctaveCurve::kTerms; ++d) window.terms[d] = _mm256_loadu_ps(curve.terms[d] + start);
        window.first = _mm256_set1_epi32(start);
        return true;
    }

    // The curve of eight values, with the coefficients from `window` when there
    // is one; `uncovered` gets one bit per lane left to the table.
    [[gnu::target("avx2,f16c")]] __m256 operator()(__m256 x, const Window *window, int &uncovered) const {
        const __m256i bits = _mm256_castps_si256(x);
        const __m256i octave = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), firstExponent);
        const __m256 t = _mm256_sub_ps(
            _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, mantissa), exponentZero)), middle);
        const __m256 toe = _mm256_and_ps(_mm256_cmp_ps(x, toeLow, _CMP_GE_OQ), _mm256_cmp_ps(x, toeHigh, _CMP_LT_OQ));
        __m256 c[OctaveCurve::kTerms];
        if (window != nullptr) {
            const __m256i place = _mm256_sub_epi32(octave, window->first);
            for (int d = 0; d < OctaveCurve::kTerms; ++d) c[d] = _mm256_permutevar8x32_ps(window->terms[d], place);
        } else {
            // Broadcasting the coefficients where all lanes share an octave was
            // tried, and its branch per eight values cost more than it saved
            // (deep path 175 -> 140 ms without it).
            const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(octave, 28));
            for (int d = 0; d < OctaveCurve::kTerms; ++d) c[d] = octaveTerm(low[d], high[d], octave, upper);
        }
        // estrin() step for step (the tests hold the two to the same bits). It is
        // written out here because clang refuses to pass eight-lane vectors to a
        // function not built for AVX, even one that is always inlined.
        const __m256 t2 = _mm256_mul_ps(t, t);
        const __m256 t4 = _mm256_mul_ps(t2, t2);
        const __m256 lowTerms = _mm256_add_ps(c[0], _mm256_mul_ps(c[1], t));
        const __m256 middleTerms = _mm256_add_ps(c[2], _mm256_mul_ps(c[3], t));
        const __m256 highTerms = _mm256_add_ps(c[4], _mm256_mul_ps(c[5], t));
        const __m256 value =
            _mm256_add_ps(_mm256_add_ps(lowTerms, _mm256_mul_ps(t2, middleTerms)), _mm256_mul_ps(t4, highTerms));
        // The octave's bit of `fitted` to the sign: shifts of 32 and more give
        // 0, so octaves past the sixteenth and the wrapped ones below the first
        // are not covered.
        const __m256 covered = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_srlv_epi32(fitted, octave), 31));
        uncovered = ~_mm256_movemask_ps(_mm256_or_ps(toe, covered)) & 0xFF;
        return _mm256_blendv_ps(value, _mm256_mul_ps(toeSlope, x), toe);
    }
};

// The lanes of `original` flagged in `uncovered`, through the table.
void lookUpUncovered(const float *table, const float *original, int uncovered, float *values) {
    for (int lane = 0; lane < 8; ++lane) {
        if ((uncovered >> lane) & 1) values[lane] = tableLookUp(table, original[lane]);
    }
}

// Runs of this many values share a window (a row piece of the frame loops).
constexpr int kWindowRun = 256;

// Two groups of eight a round, so that their chains of multiplies and adds
// overlap. Three channels of a 4K frame of ramps, one core of the build machine
// (AMD EPYC, Zen 3, shared): about 67 ms one value at a time, 15 ms here; AVX2
// gathers from the table were slower than one-value look-ups on this machine.
[[gnu::target("avx2,f16c")]] void applyCurveLanes(const OctaveCurve &curve, const float *table,
                                                  float *values, int count) {
    const CurveLanes lanes(curve);
    CurveLanes::Window window;
    alignas(32) float original[16];
    int i = 0;
    while (i + 8 <= count) {
        const int runEnd = i + std::min(kWindowRun, (count - i) / 8 * 8);
        const CurveLanes::Window *picked = lanes.windowFor(values + i, runEnd - i, window) ? &window : nullptr;
        for (; i + 16 <= runEnd; i += 16) {
            const __m256 x0 = _mm256_loadu_ps(values + i);
            const __m256 x1 = _mm256_loadu_ps(values + i + 8);
            int uncovered0 = 0;
            int uncovered1 = 0;
            _mm256_storeu_ps(values + i, lanes(x0, picked, uncovered0));
            _mm256_storeu_ps(values + i + 8, lanes(x1, picked, uncovered1));
            if ((uncovered0 | uncovered1) != 0) {
                _mm256_store_ps(original, x0);
                _mm256_store_ps(original + 8, x1);
                lookUpUncovered(table, original, uncovered0, values + i);
                lookUpUncovered(table, original + 8, uncovered1, values + i + 8);
            }
        }
        for (; i + 8 <= runEnd; i += 8) {
            const __m256 x = _mm256_loadu_ps(values + i);
            int uncovered = 0;
            _mm256_storeu_ps(values + i, lanes(x, picked, uncovered));
            if (uncovered != 0) {
                _mm256_store_ps(original, x);
                lookUpUncovered(table, original, uncovered, values + i);
            }
        }
    }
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
    if (!processor_ || processor_->hasChannelCrosstalk()) return;
    // Every sample value in all three channels at once, through the processor.
    std::vector<float> samples(static_cast<std::size_t>(kEntries) * 4);
    for (uint32_t i = 0; i < kEntries; ++i) {
        const float value = floatOfBits(i << 16);
        for (int c = 0; c < 3; ++c) samples[i * 4 + c] = value;
        samples[i * 4 + 3] = 1.0f;
    }
    runProcessor(*processor_, samples.data(), static_cast<int>(kEntries));
    for (int c = 0; c < 3; ++c) {
        tables_[c].resize(kEntries + 1);
        for (uint32_t i = 0; i < kEntries; ++i) tables_[c][i] = samples[i * 4 + c];
        tables_[c][kEntries] = tables_[c][kEntries - 1];
    }
    tabled_ = true;
    shared_ = tables_[1] == tables_[0] && tables_[2] == tables_[0];
    if (shared_) {
        tables_[1].clear();
        tables_[2].clear();
    }
    for (int c = 0; c < (shared_ ? 1 : 3); ++c) {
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

float ChannelCurves::tabled(int channel, float value) const {
    if (!processor_) return value;
    return tabled_ ? tableLookUp(table(channel), value) : value;
}

const OctaveCurve *ChannelCurves::octaves(int channel) const {
    return tabled_ ? &curve(channel) : nullptr;
}

const ChannelCurves &curvesBetween(const std::string &from, const std::string &to) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<ChannelCurves>> made;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<ChannelCurves> &curves = made[{from, to}];
    if (!curves) curves = std::make_unique<ChannelCurves>(colorProcessor(from, to));
    return *curves;
}

}  // namespace vozezuva::cli::plates
