// An OctaveCurve (octave_curve.h) on eight values at a time, for loops compiled
// for AVX2 (channel_curves.cpp, and the way in to the module, which runs the
// curve in registers between reading the plate and writing the module's bytes).
//
// The coefficients of the sixteen octaves sit in two registers per term, picked
// per lane with vpermps (which reads the octave's low three bits) and a blend on
// its fourth bit; the toe is a blend too. Lanes that neither covers go to the
// table one at a time.
//
// Picking is the dearest part (a vpermps or blend costs about a cycle on the
// build machine, and a value of the sixteen octaves needs three per term), so a
// run of values whose octaves all lie within eight consecutive ones picks from a
// window of those eight (one vpermps per term). Values of a row piece mostly do:
// a run spans more than eight octaves only where a piece holds both values above
// 2^k and below 2^(k-8) outside the toe. A run that needs no table and spans at
// most four octaves picks within each 128-bit half (vpermilps, which issues two
// a cycle where vpermps takes about 1.2 on the build machine), and one of a
// single octave picks nothing: its coefficients are the same in every lane
// (BM_PlateToModule/threads:1 about 33.6 -> 31 ms on one core, shared).
// Either way each lane gets its own octave's coefficients, so the values are the
// same: every lane does evaluateCurve's float operations in its order.
#pragma once

#include "cli/plates/frame/plate_lanes.h"

#if VOZEZUVA_PLATE_LANES
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "cli/plates/colour/octave_curve.h"

// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::cli::plates {

// The octaves from `first` on, one register per term: eight of them, or
// (for an Exact run, below) four repeated in each 128-bit half, or one in
// every lane, as `span` says.
struct CurveWindow {
    __m256 terms[OctaveCurve::kTerms];
    __m256i first;
    __m256i firstBiased;  // `first` plus the curve's first exponent
    int span;             // 8, 4 or 1
    bool toe;             // some value of the run may lie in the toe
};

// How the values of a run are evaluated: each lane's coefficients picked from
// all sixteen octaves; from a window of eight, each lane still checked for
// whether it has a polynomial; or from a window when every value is either in
// the toe or of an octave of the window that has its polynomial, which needs
// neither that check nor the toe's lower end.
enum class CurveFit { Octaves, Window, Exact };

// The range of octaves a run of values needs, gathered eight values at a time:
// the smallest bits of a value at or above the toe's upper end (the others made
// the largest unsigned number; below it, negative values too as signed
// integers, nothing needs a polynomial), the largest non-negative value's
// bits, and whether any value lies below the toe's lower end or is not a
// number.
struct WindowBounds {
    __m256i smallest;
    __m256i largest;
    __m256i belowToe;
    __m256 outside;
    __m256i toeHighBits;
    __m256 toeLow;

    [[gnu::target("avx2,f16c")]] explicit WindowBounds(const OctaveCurve &curve)
        : smallest(_mm256_set1_epi32(-1)),
          largest(_mm256_setzero_si256()),
          belowToe(_mm256_setzero_si256()),
          outside(_mm256_setzero_ps()),
          toeHighBits(_mm256_set1_epi32(static_cast<int>(bitsOfFloat(curve.toeHigh)))),
          toeLow(_mm256_set1_ps(curve.toeLow)) {}

    [[gnu::target("avx2,f16c"), gnu::always_inline]] inline void add(__m256 values) {
        const __m256i bits = _mm256_castps_si256(values);
        const __m256i below = _mm256_cmpgt_epi32(toeHighBits, bits);
        smallest = _mm256_min_epu32(smallest, _mm256_or_si256(bits, below));
        largest = _mm256_max_epi32(largest, bits);
        belowToe = _mm256_or_si256(belowToe, below);
        outside = _mm256_or_ps(outside, _mm256_cmp_ps(values, toeLow, _CMP_NGE_UQ));
    }

    // The window that holds the octave of every value added that has a
    // polynomial and is not in the toe, and how far it serves; Octaves (and
    // no window) when no eight consecutive octaves hold them.
    [[gnu::target("avx2,f16c")]] CurveFit window(const OctaveCurve &curve, CurveWindow &window) const {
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
        const bool allInToe = least == 0xFFFFFFFFu;  // or negative
        if (allInToe) least = 0;  // any window
        // Octaves below the first and past the last have no polynomial.
        const int exponent = static_cast<int>(curve.firstExponent);
        const int lowest = static_cast<int>(least >> 23) - exponent;
        const int highest = (most >> 23) - exponent;
        const int first = std::clamp(lowest, 0, OctaveCurve::kOctaves - 1);
        const int last = std::clamp(highest, 0, OctaveCurve::kOctaves - 1);
        if (last - first >= 8) return CurveFit::Octaves;
        const CurveFit fit = exactOrWindow(curve, allInToe, lowest, highest);
        // Only an Exact run has every lane outside the toe in [first, last]
        // (the others hold lanes that polynomial() picks for from all eight).
        const int reach = last - first + 1;
        window.span = fit != CurveFit::Exact ? 8 : reach == 1 ? 1 : reach <= 4 ? 4 : 8;
        const int start = std::min(first, OctaveCurve::kOctaves - window.span);
        for (int d = 0; d < OctaveCurve::kTerms; ++d) {
            const float *terms = curve.terms[d] + start;
            window.terms[d] = window.span == 1   ? _mm256_set1_ps(*terms)
                              : window.span == 4 ? _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(terms))
                                                 : _mm256_loadu_ps(terms);
        }
        window.first = _mm256_set1_epi32(start);
        window.firstBiased = _mm256_set1_epi32(start + exponent);
        window.toe = !_mm256_testz_si256(belowToe, belowToe);
        return fit;
    }

  private:
    [[gnu::target("avx2,f16c")]] CurveFit exactOrWindow(const OctaveCurve &curve, bool allInToe, int lowest,
                                                        int highest) const {
        if (_mm256_movemask_ps(outside) != 0) return CurveFit::Window;
        if (allInToe) return CurveFit::Exact;
        // Every octave from the lowest to the highest value's has its polynomial.
        const bool inRange = lowest >= 0 && highest < OctaveCurve::kOctaves;
        const uint32_t needed = inRange ? ((2u << (highest - lowest)) - 1u) << lowest : 0u;
        return inRange && (curve.fitted & needed) == needed ? CurveFit::Exact : CurveFit::Window;
    }
};

struct CurveLanes {
    __m256 low[OctaveCurve::kTerms];
    __m256 high[OctaveCurve::kTerms];
    __m256i firstExponent, fitted, mantissa, exponentZero;
    __m256 middle, toeLow, toeHigh, toeSlope;
    const OctaveCurve &curve;
    const float *table;

    [[gnu::target("avx2,f16c")]] CurveLanes(const OctaveCurve &octaves, const float *sampled)
        : curve(octaves), table(sampled) {
        for (int d = 0; d < OctaveCurve::kTerms; ++d) {
            low[d] = _mm256_load_ps(octaves.terms[d]);
            high[d] = _mm256_load_ps(octaves.terms[d] + 8);
        }
        firstExponent = _mm256_set1_epi32(static_cast<int>(octaves.firstExponent));
        fitted = _mm256_set1_epi32(static_cast<int>(octaves.fitted));
        mantissa = _mm256_set1_epi32(0x007FFFFF);
        exponentZero = _mm256_set1_epi32(0x3F800000);
        middle = _mm256_set1_ps(1.5f);
        toeLow = _mm256_set1_ps(octaves.toeLow);
        toeHigh = _mm256_set1_ps(octaves.toeHigh);
        toeSlope = _mm256_set1_ps(octaves.toeSlope);
    }

    // The window for the values [0, count) (a multiple of eight) of `values`.
    [[gnu::target("avx2,f16c")]] CurveFit windowFor(const float *values, int count, CurveWindow &window) const {
        WindowBounds bounds(curve);
        for (int i = 0; i < count; i += 8) bounds.add(_mm256_loadu_ps(values + i));
        return bounds.window(curve, window);
    }

    // The coefficient of one term for each lane's octave of the sixteen.
    [[gnu::target("avx2,f16c"), gnu::always_inline]] static inline __m256 octaveTerm(__m256 low, __m256 high,
                                                                                      __m256i octave,
                                                                                      __m256 upper) {
        return _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, octave), _mm256_permutevar8x32_ps(high, octave),
                                upper);
    }

    // estrin() step for step (the tests hold the two to the same bits). It is
    // written out here because clang refuses to pass eight-lane vectors to a
    // function not built for AVX, even one that is always inlined.
    [[gnu::target("avx2,f16c"), gnu::always_inline]] static inline __m256 estrinLanes(
        __m256 t, const __m256 (&c)[OctaveCurve::kTerms]) {
        const __m256 t2 = _mm256_mul_ps(t, t);
        const __m256 t4 = _mm256_mul_ps(t2, t2);
        const __m256 lowTerms = _mm256_add_ps(c[0], _mm256_mul_ps(c[1], t));
        const __m256 middleTerms = _mm256_add_ps(c[2], _mm256_mul_ps(c[3], t));
        const __m256 highTerms = _mm256_add_ps(c[4], _mm256_mul_ps(c[5], t));
        return _mm256_add_ps(_mm256_add_ps(lowTerms, _mm256_mul_ps(t2, middleTerms)), _mm256_mul_ps(t4, highTerms));
    }

    // The curve of eight values, with the coefficients from `window` when there
    // is one; `uncovered` gets one bit per lane left to the table.
    [[gnu::target("avx2,f16c"), gnu::always_inline]] inline __m256 polynomial(__m256 x, const CurveWindow *window,
                                                                             int &uncovered) const {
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
        const __m256 value = estrinLanes(t, c);
        // The octave's bit of `fitted` to the sign: shifts of 32 and more give
        // 0, so octaves past the sixteenth and the wrapped ones below the first
        // are not covered.
        const __m256 covered = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_srlv_epi32(fitted, octave), 31));
        uncovered = ~_mm256_movemask_ps(_mm256_or_ps(toe, covered)) & 0xFF;
        return _mm256_blendv_ps(value, _mm256_mul_ps(toeSlope, x), toe);
    }

    // The curve of eight values of a run whose window is Exact: the toe is
    // every lane below its upper end, and every other lane's octave is in the
    // window and has its polynomial. The same operations on each lane's
    // value as polynomial().
    [[gnu::target("avx2,f16c"), gnu::always_inline]] inline __m256 exact(__m256 x, const CurveWindow &window) const {
        const __m256i bits = _mm256_castps_si256(x);
        const __m256i place = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), window.firstBiased);
        const __m256 t = _mm256_sub_ps(
            _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, mantissa), exponentZero)), middle);
        const __m256 toe = _mm256_cmp_ps(x, toeHigh, _CMP_LT_OQ);
        __m256 c[OctaveCurve::kTerms];
        if (window.span == 1) {
            for (int d = 0; d < OctaveCurve::kTerms; ++d) c[d] = window.terms[d];
        } else if (window.span == 4) {
            for (int d = 0; d < OctaveCurve::kTerms; ++d) c[d] = _mm256_permutevar_ps(window.terms[d], place);
        } else {
            for (int d = 0; d < OctaveCurve::kTerms; ++d) c[d] = _mm256_permutevar8x32_ps(window.terms[d], place);
        }
        const __m256 value = estrinLanes(t, c);
        // A run with no value below the toe's upper end needs no blend.
        if (!window.toe) return value;
        return _mm256_blendv_ps(value, _mm256_mul_ps(toeSlope, x), toe);
    }

    // The lanes of `original` flagged in `uncovered`, through the table.
    void lookUpUncovered(const float *original, int uncovered, float *values) const {
        for (int lane = 0; lane < 8; ++lane) {
            if ((uncovered >> lane) & 1) values[lane] = tableLookUp(table, original[lane]);
        }
    }

    // evaluateCurve of eight values in a register.
    [[gnu::target("avx2,f16c"), gnu::always_inline]] inline __m256 operator()(__m256 x,
                                                                             const CurveWindow *window) const {
        int uncovered = 0;
        const __m256 value = polynomial(x, window, uncovered);
        if (uncovered == 0) return value;
        alignas(32) float original[8];
        alignas(32) float values[8];
        _mm256_store_ps(original, x);
        _mm256_store_ps(values, value);
        lookUpUncovered(original, uncovered, values);
        return _mm256_load_ps(values);
    }
};

}  // namespace vozezuva::cli::plates

#pragma GCC diagnostic pop
#endif
