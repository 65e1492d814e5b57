// One colour channel of the way back from the quadratic of its result byte
// (result_curve.h), one value or eight lanes at a time: the converted value,
// and whether the quadratic serves it (the byte has one, and the kept working
// value lies in [0, 1]). Both the piece loops (changed_colour.cpp) and the
// register pass over half rows (result_lanes.cpp) take it from here, so the
// two give the same bits.
//
// Everything is passed by reference: the register pass is compiled for AVX2,
// these functions are not, and a 32-byte vector passed or returned by value
// between the two would change the calling convention (clang refuses it).
#pragma once

#include <cstdint>
#include <cstring>

#include "cli/plates/colour/result_curve.h"
#include "cli/plates/frame/piece_steps.h"
#include "cli/plates/frame/plate_pixels.h"

// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::cli::plates {

// The records of the module's byte `index` of the pixels x .., as the lanes
// of each term: c0, c1, c2 and the fits mask. Eight lanes load eight records
// and transpose them (two 4 x 4 transposes, one in each 128-bit half).
template <class F>
[[gnu::always_inline]] inline void recordsAt(const ResultRecord *records, const uint8_t *pixels, int x, int index,
                                             F (&terms)[4]) {
    if constexpr (sizeof(F) == sizeof(float)) {
        const ResultRecord &record = records[pixels[4 * x + index]];
        terms[0] = record.c0;
        terms[1] = record.c1;
        terms[2] = record.c2;
        terms[3] = record.fits;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        using Quad = float __attribute__((vector_size(16)));
        const auto record = [&](int lane) {
            Quad terms;
            std::memcpy(&terms, &records[pixels[4 * (x + lane) + index]], sizeof terms);
            return terms;
        };
        const F p0 = __builtin_shufflevector(record(0), record(4), 0, 1, 2, 3, 4, 5, 6, 7);
        const F p1 = __builtin_shufflevector(record(1), record(5), 0, 1, 2, 3, 4, 5, 6, 7);
        const F p2 = __builtin_shufflevector(record(2), record(6), 0, 1, 2, 3, 4, 5, 6, 7);
        const F p3 = __builtin_shufflevector(record(3), record(7), 0, 1, 2, 3, 4, 5, 6, 7);
        const F low01 = __builtin_shufflevector(p0, p1, 0, 8, 1, 9, 4, 12, 5, 13);
        const F high01 = __builtin_shufflevector(p0, p1, 2, 10, 3, 11, 6, 14, 7, 15);
        const F low23 = __builtin_shufflevector(p2, p3, 0, 8, 1, 9, 4, 12, 5, 13);
        const F high23 = __builtin_shufflevector(p2, p3, 2, 10, 3, 11, 6, 14, 7, 15);
        terms[0] = __builtin_shufflevector(low01, low23, 0, 1, 8, 9, 4, 5, 12, 13);
        terms[1] = __builtin_shufflevector(low01, low23, 2, 3, 10, 11, 6, 7, 14, 15);
        terms[2] = __builtin_shufflevector(high01, high23, 0, 1, 8, 9, 4, 5, 12, 13);
        terms[3] = __builtin_shufflevector(high01, high23, 2, 3, 10, 11, 6, 7, 14, 15);
    }
#endif
}

// Channel `index` (1 red, 2 green, 3 blue) of the pixels x ..: `value` the
// kept working value, `before` and `after` the module's bytes as floats.
// `converted` gets the quadratic of the byte `after` at the value's residual,
// `served` whether that is the value's conversion (elsewhere the general
// curve converts addChangeOf(value, before, after)).
template <class F, class Mask>
[[gnu::always_inline]] inline void byteQuadratic(const ResultRecord *records, const uint8_t *after, int x, int index,
                                                 const F &value, const F &before, const F &afterByte, F &converted,
                                                 Mask &served) {
    F terms[4];
    recordsAt(records, after, x, index, terms);
    converted = resultQuadratic(terms[0], terms[1], terms[2], residualAt(value, before, afterByte));
    served = both(maskOfBits(terms[3]), both(value >= splat<F>(0.0f), value <= splat<F>(1.0f)));
}

// addChangeOf (plate_pixels.h) into `changed`, for the AVX2 pass (see above).
template <class F>
[[gnu::always_inline]] inline void changedValue(const F &value, const F &before, const F &after, F &changed) {
    changed = addChangeOf(value, before, after);
}

}  // namespace vozezuva::cli::plates

#pragma GCC diagnostic pop
