// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "cli/plates/frame/changed_colour.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "cli/plates/frame/byte_quadratic.h"
#include "cli/plates/frame/piece_steps.h"
#include "cli/plates/colour/plate_color.h"
#include "cli/plates/frame/plate_pixels.h"

namespace vozezuva::cli::plates {

// The values of a piece that the quadratics of their bytes do not serve, kept
// for the general curve: a run of the loop's lanes at a time wherever one of
// them is left (a vector store, no branch per lane), with the lanes' flags and
// where each goes (channel * kPieceWidth + pixel). Where one curve serves all
// three channels all go to list 0, so that the curve runs over a third of them
// in each of its three arrays.
struct Uncovered {
    static constexpr int kCapacity = 3 * kPieceWidth + 8;
    alignas(32) float values[3][kCapacity];
    alignas(32) int32_t flags[3][kCapacity];
    alignas(32) int32_t where[3][kCapacity];
    int count[3] = {0, 0, 0};
    // The eight-lane loop's runs come first (a piece's last pixels are left
    // to the one-value loop): this many values of each list are such runs,
    // eight consecutive pixels of one channel each.
    int runs[3] = {0, 0, 0};
};

namespace {

// The colour of a piece step by step, for transforms without quadratics: the
// change added to the kept working value, converted back and premultiplied
// again.
void changedColour(const Plate &plate, const ChannelCurves &fromWorking, const float *const (&working)[3],
                   const uint8_t *before, const uint8_t *after, int count, PixelPlanes &planes,
                   int32_t (&changed)[3][kPieceWidth], Loops loops) {
    const bool associated = plate.associatedAlpha;
    stepPiece(count, loops, [&](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        const F alpha = associated ? valuesAt<F>(planes.alpha, x) : splat<F>(1.0f);
        const auto colour = alpha > splat<F>(0.0f);
        for (int c = 0; c < 3; ++c) {
            const F was = bytesAt<F>(before, x, c + 1);
            const F is = bytesAt<F>(after, x, c + 1);
            putFlags(changed[c], x, (was != is) & colour);
            putValues(planes.colour[c], x, addChangeOf(valuesAt<F>(working[c], x), was, is));
        }
    });
    fromWorking.applyPlanes(planes.colour[0], planes.colour[1], planes.colour[2], count, loops);
    if (!associated) return;
    stepPiece(count, loops, [&](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        const F alpha = valuesAt<F>(planes.alpha, x);
        for (int c = 0; c < 3; ++c) putValues(planes.colour[c], x, valuesAt<F>(planes.colour[c], x) * alpha);
    });
}

template <class F, class Mask>
[[gnu::always_inline]] inline void keepUncovered(Uncovered &rest, int list, int c, int x, F values, Mask flags) {
    int &count = rest.count[list];
    putValues(rest.values[list], count, values);
    putFlags(rest.flags[list], count, flags);
    const int first = c * kPieceWidth + x;
    if constexpr (sizeof(F) == sizeof(float)) {
        rest.where[list][count] = first;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        const lanes::I32 where = lanes::I32{0, 1, 2, 3, 4, 5, 6, 7} + first;
        std::memcpy(rest.where[list] + count, &where, sizeof where);
    }
#endif
    count += static_cast<int>(sizeof(F) / sizeof(float));
    if constexpr (sizeof(F) != sizeof(float)) rest.runs[list] = count;
}

// The general curve over what the quadratics left, premultiplied and flagged
// to be written.
void finishUncovered(Uncovered &rest, bool shared, bool associated, const ChannelCurves &fromWorking,
                     PixelPlanes &planes, int32_t (&changed)[3][kPieceWidth], Loops loops) {
    int length = 0;
    float *lists[3];
    if (shared) {
        length = (rest.count[0] + 2) / 3;
        for (int i = rest.count[0]; i < 3 * length; ++i) rest.values[0][i] = 0.0f;
        for (int c = 0; c < 3; ++c) lists[c] = rest.values[0] + c * length;
    } else {
        length = std::max({rest.count[0], rest.count[1], rest.count[2]});
        for (int c = 0; c < 3; ++c) {
            for (int i = rest.count[c]; i < length; ++i) rest.values[c][i] = 0.0f;
            lists[c] = rest.values[c];
        }
    }
    if (length == 0) return;
    fromWorking.applyPlanes(lists[0], lists[1], lists[2], length, loops);
    // Back where they came from, premultiplied, a run at a time as they were
    // kept.
    for (int list = 0; list < 3; ++list) {
        const int32_t *flags = rest.flags[list];
        const auto put = [&](auto lane, int i) {
            using F = typename decltype(lane)::Type;
            const int c = rest.where[list][i] / kPieceWidth;
            const int x = rest.where[list][i] % kPieceWidth;
            const F value = valuesAt<F>(rest.values[list], i);
            const F converted = associated ? value * valuesAt<F>(planes.alpha, x) : value;
            const auto flag = flagsAt<F>(flags, i);
            putValues(planes.colour[c], x, flag ? converted : valuesAt<F>(planes.colour[c], x));
            putFlags(changed[c], x, either(flagsAt<F>(changed[c], x), flag));
        };
        int i = 0;
#if VOZEZUVA_PLATE_LANES
        if (useLanes(loops)) i = stepLanes(rest.runs[list], put);
#endif
        for (; i < rest.count[list]; ++i) put(Lane<float>{}, i);
    }
}

// changedColour where the curve is per channel: the converted value of each
// channel from the quadratic of its result byte (result_curve.h) in one pass,
// already premultiplied (alpha is 1 where it is not associated, and x * 1 is
// x); the values the quadratics do not serve (a byte without one, a working
// value outside [0, 1], not a number) through the general curve after it. The
// same values, and bits, in the plain and the eight-lane loops.
void changedColourByByte(const Plate &plate, const ResultCurves &quadratics, const ChannelCurves &fromWorking,
                         const float *const (&working)[3], const uint8_t *before, const uint8_t *after, int count,
                         PixelPlanes &planes, int32_t (&changed)[3][kPieceWidth], Uncovered &rest, Loops loops) {
    const bool associated = plate.associatedAlpha;
    const bool shared = fromWorking.octaves(0) == fromWorking.octaves(1) &&
                        fromWorking.octaves(1) == fromWorking.octaves(2);
    const ResultRecord *const records[3] = {quadratics.records(0), quadratics.records(1), quadratics.records(2)};
    rest.count[0] = rest.count[1] = rest.count[2] = 0;
    rest.runs[0] = rest.runs[1] = rest.runs[2] = 0;
    // The pointers are taken by value, so that the loop keeps them in registers.
    const float *const alphas = planes.alpha;
    const float *const values[3] = {working[0], working[1], working[2]};
    float *const colours[3] = {planes.colour[0], planes.colour[1], planes.colour[2]};
    int32_t *const flags[3] = {changed[0], changed[1], changed[2]};
    stepPiece(count, loops, [=, &rest](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        const F zero = splat<F>(0.0f);
        const F one = splat<F>(1.0f);
        const F alpha = associated ? valuesAt<F>(alphas, x) : one;
        const auto colour = alpha > zero;
        F was[3], is[3], value[3];
        std::remove_const_t<decltype(colour)> left[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            was[c] = bytesAt<F>(before, x, c + 1);
            is[c] = bytesAt<F>(after, x, c + 1);
            value[c] = valuesAt<F>(values[c], x);
            F converted;
            std::remove_const_t<decltype(colour)> served;
            byteQuadratic(records[c], after, x, c + 1, value[c], was[c], is[c], converted, served);
            const auto moved = both(was[c] != is[c], colour);
            putValues(colours[c], x, converted * alpha);
            putFlags(flags[c], x, both(moved, served));
            left[c] = butNot(moved, served);
        }
        // Most groups have nothing left for the general curve.
        if constexpr (sizeof(F) == sizeof(float)) {
            for (int c = 0; c < 3; ++c) {
                if (left[c]) keepUncovered(rest, shared ? 0 : c, c, x, addChangeOf(value[c], was[c], is[c]), left[c]);
            }
        } else {
            const auto anyLeft = left[0] | left[1] | left[2];
            uint64_t words[4];
            std::memcpy(words, &anyLeft, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) == 0) return;
            for (int c = 0; c < 3; ++c) {
                std::memcpy(words, &left[c], sizeof words);
                if ((words[0] | words[1] | words[2] | words[3]) == 0) continue;
                keepUncovered(rest, shared ? 0 : c, c, x, addChangeOf(value[c], was[c], is[c]), left[c]);
            }
        }
    });
    finishUncovered(rest, shared, associated, fromWorking, planes, changed, loops);
}

}  // namespace

ChangedColour::ChangedColour(const Plate &plate)
    : plate_(plate),
      fromWorking_(curvesBetween(workingSpace(), plate.colorSpace)),
      quadratics_(fromWorking_.octaves(0) ? resultCurvesBetween(workingSpace(), plate.colorSpace) : nullptr),
      rest_(quadratics_ ? std::make_unique<Uncovered>() : nullptr) {}

ChangedColour::~ChangedColour() = default;

void ChangedColour::piece(const float *const (&working)[3], const uint8_t *before, const uint8_t *after, int count,
                          PixelPlanes &planes, int32_t (&changed)[3][kPieceWidth], Loops loops) {
    if (quadratics_) {
        changedColourByByte(plate_, *quadratics_, fromWorking_, working, before, after, count, planes, changed,
                            *rest_, loops);
    } else {
        changedColour(plate_, fromWorking_, working, before, after, count, planes, changed, loops);
    }
}

}  // namespace vozezuva::cli::plates
