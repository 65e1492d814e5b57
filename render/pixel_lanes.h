// The per-pixel math of the Uniform, Squared and Grain kernels, eight pixels of
// a row at a time. The plain one-pixel functions (hls_color, pixel_random,
// float_ops) are the reference; this is the same arithmetic written without
// branches, so that random data does not stall the pipeline on mispredicted
// jumps, and it gives the same bytes:
//
// - every f32 operation here is the same IEEE operation on the same operands as
//   in the plain code, lane by lane; the vector units round exactly as the scalar
//   ones do, and nothing may be contracted (-ffp-contract=off);
// - where the plain code does one f64 operation on f32 operands and rounds the
//   result to f32 at once (the colour model's inverse, sextant steps and
//   distance, the time blend's t +- 1, the dither sum), this uses the f32
//   operation: for +, -, * and / the double rounding through f64 gives the
//   correctly rounded f32 result, so the bits agree;
// - the chains that stay in double before one final rounding (the noise blend,
//   the grain byte) stay in double here too; so does the hue wrap of large hues,
//   while below 2^24 it runs in f32, where it is exact (wrapSmallHue);
// - branches become selects: both sides are computed and one is kept. The short
//   path of hlsToPixel for saturation 0 is the general formula's result there
//   (m1 = m2 = lightness), so it needs no lane of its own.
//
// A hue whose wrap quotient does not fit 32 bits (or is NaN) is left to the
// plain code: the lane functions report it and the caller redoes the group.
// Pixels are little-endian words (x86-64).
// tests/render/pixel_lanes_test.cpp compares every part with the plain code.
#pragma once

#include <cstdint>
#include <cstring>

#include "hls_color.h"
#include "image_view.h"
#include "lane_types.h"
#include "noise_context.h"
#include "pixel_random.h"

namespace vozezuva::render {

// True when the kernels run their eight-pixel groups on this machine.
bool pixelGroupsAvailable();

}  // namespace vozezuva::render

#if VOZEZUVA_PIXEL_LANES

// 32-byte vectors are passed between inline functions only; the ABI note about
// them on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render::lanes {

// --- Pixels -------------------------------------------------------------------

// Eight consecutive pixels as little-endian words: alpha in bits 0-7, then red,
// green, blue.
inline U32 loadPixels(const uint8_t *first) {
    U32 words;
    std::memcpy(&words, first, sizeof words);
    return words;
}

inline void storePixels(uint8_t *first, U32 words) { std::memcpy(first, &words, sizeof words); }

using Bytes = char __attribute__((vector_size(32)));

// One channel's bytes as eight int32 lanes, by one byte shuffle (vpshufb; index
// 0x80 writes a zero) instead of a shift and a mask.
template <int channel>
VOZEZUVA_AVX2_LANE I32 channelOf(U32 words) {
#if VOZEZUVA_LANE_BUILTINS
    constexpr char z = static_cast<char>(0x80);
    constexpr char c = channel;
    const Bytes pick = {c,      z, z, z, c + 4,  z, z, z, c + 8,  z, z, z, c + 12, z, z, z,
                        c,      z, z, z, c + 4,  z, z, z, c + 8,  z, z, z, c + 12, z, z, z};
    return reinterpret_cast<I32>(__builtin_ia32_pshufb256(reinterpret_cast<Bytes>(words), pick));
#else
    return reinterpret_cast<I32>((words >> (8 * channel)) & 0xFFu);
#endif
}

// The words of eight pixels from their four channels, each lane in [0, 255]:
// two packs to 16 bits and one to 8 (whose saturation changes nothing in that
// range) leave each 128-bit half as its four alpha, red, green and blue bytes,
// and one byte shuffle interleaves them. 5 instructions instead of 10.
VOZEZUVA_AVX2_LANE U32 packPixels(I32 alpha, I32 red, I32 green, I32 blue) {
    static_assert(kAlpha == 0 && kRed == 1 && kGreen == 2 && kBlue == 3);
#if VOZEZUVA_LANE_BUILTINS
    using Words16 = int16_t __attribute__((vector_size(32)));
    const Words16 alphaRed = __builtin_ia32_packusdw256(alpha, red);
    const Words16 greenBlue = __builtin_ia32_packusdw256(green, blue);
    const Bytes planes = reinterpret_cast<Bytes>(__builtin_ia32_packuswb256(alphaRed, greenBlue));
    const Bytes interleave = {0, 4, 8,  12, 1, 5, 9,  13, 2, 6, 10, 14, 3, 7, 11, 15,
                              0, 4, 8,  12, 1, 5, 9,  13, 2, 6, 10, 14, 3, 7, 11, 15};
    return reinterpret_cast<U32>(__builtin_ia32_pshufb256(planes, interleave));
#else
    return reinterpret_cast<U32>(alpha) | (reinterpret_cast<U32>(red) << 8) |
           (reinterpret_cast<U32>(green) << 16) | (reinterpret_cast<U32>(blue) << 24);
#endif
}

// --- Colour model ---------------------------------------------------------------

struct HlsLanes {
    F32 hue;
    F32 lightness;
    F32 saturation;
};

// pixelToHls: the largest and smallest channel are the plain case analysis's
// max and min in every case; the case only picks the numerator and sextant.
VOZEZUVA_AVX2_LANE HlsLanes pixelToHls(U32 words) {
    const I32 r = channelOf<kRed>(words);
    const I32 g = channelOf<kGreen>(words);
    const I32 b = channelOf<kBlue>(words);

    const I32 redCase = (r > g) & (r > b);
    const I32 greenCase = (r <= g) & (g > b);
    const I32 gb = g > b ? g : b;
    const I32 maxChannel = r > gb ? r : gb;
    const I32 gbMin = g < b ? g : b;
    const I32 minChannel = r < gbMin ? r : gbMin;
    const I32 delta = maxChannel - minChannel;
    const I32 sum = maxChannel + minChannel;

    const I32 numerator = redCase ? g - b : (greenCase ? b - r : r - g);
    // Red adds no sextants: q + 0 is q (q is never -0: a zero numerator is +0).
    const F32 sextants =
        redCase ? broadcast<F32>(0.0f) : (greenCase ? broadcast<F32>(2.0f) : broadcast<F32>(4.0f));
    // Grey lanes (mask -1) divide by 1 instead of 0; their hue is replaced below.
    const I32 grey = delta == 0;
    const F32 inverse = 1.0f / __builtin_convertvector(delta - grey, F32);
    const F32 q = inverse * __builtin_convertvector(numerator, F32);
    const F32 t = q + sextants;
    F32 hue = t * 60.0f;
    hue = hue < 0.0f ? hue + 360.0f : hue;
    hue = grey ? broadcast<F32>(0.0f) : hue;

    const F32 lightness = __builtin_convertvector(sum, F32) * kInv510;
    const F32 chroma = __builtin_convertvector(delta, F32) * kInv255;
    // |0.5 - lightness| with the sign bit cleared: the plain test keeps -0 where
    // this gives +0, and d + d is then -0 or +0, which 1 - (d + d) turns into
    // the same 1.
    const F32 distance =
        reinterpret_cast<F32>(reinterpret_cast<U32>(0.5f - lightness) & 0x7FFFFFFFu);
    const F32 denominator = 1.0f - (distance + distance);
    // The plain code takes 0 where the denominator is not above 0. A positive
    // one is at least 2^-24 (1 less a number in [0, 1], whose last bit is 2^-24
    // or more where the difference is below 1/2), so the largest of it and
    // 2^-24 is itself; one that is not is black or white (the lightness 0 or
    // at least 1: the channel sum 0 or 510), whose chroma is +0, and +0 divided
    // by 2^-24 is the plain +0. One maximum instead of a test and two selects.
#if VOZEZUVA_LANE_BUILTINS
    const F32 divisor = __builtin_ia32_maxps256(denominator, broadcast<F32>(0x1p-24f));
#else
    const F32 divisor = denominator > 0x1p-24f ? denominator : broadcast<F32>(0x1p-24f);
#endif
    const F32 saturation = chroma / divisor;
    return HlsLanes{hue, lightness, saturation};
}

// hueToChannel after its correction into [0, 360], which hlsToPixels makes per
// channel. With the builtins the last test, h < 240, reads the sign of 240 - h,
// which the falling ramp computes anyway (vblendvps selects by the sign bit): it
// differs from the comparison at h = 240 only, where 240 - h is +0 and the ramp
// gives m1 + (+-0) = m1 exactly, as the plain code's m1 (m1 is never -0: l >= +0
// after the clamp, and an exact difference of zero is +0).
VOZEZUVA_AVX2_LANE F32 hueToChannel(F32 m1, F32 m2, F32 h) {
    // Both ramps are m1 + ((m2 - m1) * x) / 60; only x differs.
    const I32 rising = h < 60.0f;
    const F32 falling = 240.0f - h;
    const F32 x = rising ? h : falling;
    const F32 ramp = m1 + ((m2 - m1) * x) / 60.0f;
#if VOZEZUVA_LANE_BUILTINS
    const F32 below240 = __builtin_ia32_blendvps256(ramp, m1, falling);
#else
    const F32 below240 = h < 240.0f ? ramp : m1;
#endif
    return rising ? ramp : (h < 180.0f ? m2 : below240);
}

// The channel values of products in [0, 255] (the domain of hlsToPixel). The
// plain code keeps the low 8 bits of the truncated product; in that domain the
// product lies above -1 (m1 and the ramps fall below 0 by rounding only, a few
// float steps) and below 256 (m2 exceeds 1 by a few float steps at most), so the
// truncation alone is already the byte and packPixels takes it unchanged.
inline I32 channelValues(F32 product) { return __builtin_convertvector(product, I32); }

// hlsToPixel for colours in its domain, with the alpha bytes of `alphaWords`.
// With the hue in [0, 360] the red channel's hue h + 120 lies in [120, 480] and
// the blue one's h - 120 in [-120, 240], so each needs only one of hueToChannel's
// two corrections, and green none.
VOZEZUVA_AVX2_LANE U32 hlsToPixels(HlsLanes color, U32 alphaWords) {
    const F32 h = color.hue;
    const F32 l = color.lightness;
    const F32 s = color.saturation;
    const F32 m2 = l > 0.5f ? (s + l) - (s * l) : (s + 1.0f) * l;
    const F32 m1 = (l + l) - m2;
    const F32 redHue = h + 120.0f;
    const F32 blueHue = h - 120.0f;
    const I32 red = channelValues(
        hueToChannel(m1, m2, redHue > 360.0f ? redHue - 360.0f : redHue) * 255.0f);
    const I32 green = channelValues(hueToChannel(m1, m2, h) * 255.0f);
    const I32 blue = channelValues(
        hueToChannel(m1, m2, blueHue < 0.0f ? blueHue + 360.0f : blueHue) * 255.0f);
    return packPixels(channelOf<kAlpha>(alphaWords), red, green, blue);
}

// --- The end of a pixel -----------------------------------------------------------

// |h / 360| < 2^31 in double exactly when |h| < 360 * 2^31 for an f32 h: the
// limit is an f32 (45 * 2^34), and the f32 just below it has the quotient
// 2^31 - 182, far from rounding up to 2^31. So the range check of the plain wrap
// runs in f32 on the hue itself.
inline constexpr float kWrapHueLimit = 773094113280.0f;
static_assert(static_cast<double>(kWrapHueLimit) == 360.0 * 2147483648.0);

// Below this magnitude the wrap runs in f32 alone (wrapSmallHue).
inline constexpr float kSmallHueLimit = 16777216.0f;  // 2^24

// 1/360 rounded to f32 lies above 1/360 (by 2.4e-8 relative; the product with
// 360 is exact in double, so this test is exact).
inline constexpr float kInv360 = static_cast<float>(1.0 / 360.0);
static_assert(static_cast<double>(kInv360) * 360.0 > 1.0);

// The plain wrap for |h| < 2^24, in f32 without a division; the plain code
// computes n = trunc(h / 360) in double (the exact truncated quotient, see
// wrapHue), r = h - 360 n, and r + 360 rounded to f32 when r < 0.
// - m = trunc(h * kInv360) in f32 is n or one further from 0: kInv360 >= 1/360
//   and rounding is monotonic, so |h| kInv360 rounds to at least |n|; and it is
//   below (|n| + 1)(1 + 2.5e-8) < |n| + 2 for |n| < 2^24 / 360.
// - r = h - 360 m in f32 is exact. 360 m is exact (fewer than 24 bits). For
//   |h| < 256, m = 0 (256 kInv360 < 1) and r = h. Otherwise ulp(h) is 2^-15 to
//   1, both terms are whole multiples of it (360 m of 8), and so is the exact
//   difference, whose magnitude is at most 360 < 2^24 * 2^-15: representable.
// - m = n: r is the plain remainder, treated alike. m one further from 0: the
//   plain remainder r' = r + 360 (h < 0) or r - 360 (h >= 0) lies strictly
//   inside (-360, 360): r' = 0 would need h = 360 n with h kInv360 rounding to
//   |n| + 1, impossible for |n| < 2^24 / 360 (|n| * 2.5e-8 < 0.002). For h < 0
//   the plain result is then fl(r' + 360) = r exactly; for h >= 0 it is r',
//   and r + 360 = r' is exact.
// So: r when r >= 0, else r + 360, with "r + 360" rounded once in f32. The plain
// code rounds the sum of two f32 values in double and then to f32, which gives
// the same f32 (53 >= 2 * 24 + 2 bits). m is converted through int32, so m = 0
// is +0 and a hue of -0 stays -0, as in the plain code.
// tests/render/pixel_lanes_test.cpp checks this against the plain wrap.
inline F32 wrapSmallHue(F32 hue) {
    const F32 m = __builtin_convertvector(__builtin_convertvector(hue * kInv360, I32), F32);
    const F32 r = hue - m * 360.0f;
    return r < 0.0f ? r + 360.0f : r;
}

// Below this magnitude the wrap takes its quotient from comparisons
// (wrapNearHue): a hue with noise added, as the kernels' colours are at all
// but the largest strengths.
inline constexpr float kNearHueLimit = 1080.0f;

// The plain wrap for |h| < 1080, without a conversion: the truncated quotient
// n of the plain code is -2 .. 2 there (a quotient that is not whole lies at
// least 2^-24 of itself from one, see wrapHue, so it never rounds across), and
// 360 n is picked by comparing h with 360 and 720 of its sign. r = h - 360 n
// is then exact in f32: for n = 0 it is h (a hue of -0 stays -0, as in the
// plain h - 0), otherwise 360 n and h have one sign and |360 n| <= |h| <= 2
// |360 n|. An exact zero is +0 in both. The plain remainder is the same exact
// value, and "+ 360 when negative" follows as in wrapSmallHue. Its chain of
// dependent steps is about half as long as wrapSmallHue's conversions and
// multiplications, and the hue is the longest chain of a pixel.
inline F32 wrapNearHue(F32 hue) {
    const F32 up = hue >= 720.0f ? broadcast<F32>(720.0f)
                                 : (hue >= 360.0f ? broadcast<F32>(360.0f) : broadcast<F32>(0.0f));
    const F32 whole = hue <= -720.0f ? broadcast<F32>(-720.0f)
                                     : (hue <= -360.0f ? broadcast<F32>(-360.0f) : up);
    const F32 r = hue - whole;
    return r < 0.0f ? r + 360.0f : r;
}

// wrapHue for every lane, or false (nothing changed) when a quotient is outside
// the 32-bit range or NaN. The quotient h / 360 rounded to double never crosses
// a whole number (h has 24 significant bits, so a quotient that is not whole is
// at least 2^-24 of itself away from one), so n is the exact truncated quotient
// and h - 360 n the exact remainder; that remainder is an f32 value (its bits lie
// within those of h), so rounding it changes nothing and the last step, "+ 360
// when negative" in double rounded to f32, is the same as in f32.
// The magnitudes are compared with the sign bit cleared: NaN stays NaN and fails
// both tests, as in the plain code.
VOZEZUVA_AVX2_LANE bool wrapHue(F32 &hue) {
    const F32 magnitude = reinterpret_cast<F32>(reinterpret_cast<U32>(hue) & 0x7FFFFFFFu);
    if (everyLane(magnitude < kNearHueLimit)) {
        hue = wrapNearHue(hue);
        return true;
    }
    if (everyLane(magnitude < kSmallHueLimit)) {
        hue = wrapSmallHue(hue);
        return true;
    }
    if (!everyLane(magnitude < kWrapHueLimit)) return false;
    const F64 h = widen(hue);
    const F64 whole = toF64(truncToI32(h / 360.0));
    const F32 remainder = narrow(h - 360.0 * whole);
    hue = remainder < 0.0f ? remainder + 360.0f : remainder;
    return true;
}

// clampUnit as a maximum and a minimum: vmaxps gives its first operand when it is
// the greater and otherwise its second, 0, so NaN and either zero give 0, as the
// plain test does; vminps likewise keeps the value only when it is below 1. GCC
// writes the selects out as compares and blends, hence the builtins.
VOZEZUVA_AVX2_LANE_INLINED F32 clampUnit(F32 value) {
#if VOZEZUVA_LANE_BUILTINS
    const F32 positive = __builtin_ia32_maxps256(value, broadcast<F32>(0.0f));
    return __builtin_ia32_minps256(positive, broadcast<F32>(1.0f));
#else
    const F32 positive = value > 0.0f ? value : broadcast<F32>(0.0f);
    return positive < 1.0f ? positive : broadcast<F32>(1.0f);
#endif
}

// The end of finishPixel after the hue wrap.
VOZEZUVA_AVX2_LANE U32 finishWrapped(HlsLanes color, U32 inputWords) {
    color.lightness = clampUnit(color.lightness);
    color.saturation = clampUnit(color.saturation);
    return hlsToPixels(color, inputWords);
}

// finishPixel for eight pixels: the output words, or false when the plain code
// must do this group.
VOZEZUVA_AVX2_LANE bool finishPixels(HlsLanes color, U32 inputWords, U32 &outputWords) {
    if (!wrapHue(color.hue)) return false;
    outputWords = finishWrapped(color, inputWords);
    return true;
}

// Both groups' hues wrapped (by wrapNearHue where `kNear`, else
// wrapSmallHue), then finished.
template <bool kNear>
VOZEZUVA_AVX2_LANE void finishPairWrapped(HlsLanes first, U32 firstWords, U32 &firstOutput,
                                          HlsLanes second, U32 secondWords, U32 &secondOutput) {
    if constexpr (kNear) {
        first.hue = wrapNearHue(first.hue);
        second.hue = wrapNearHue(second.hue);
    } else {
        first.hue = wrapSmallHue(first.hue);
        second.hue = wrapSmallHue(second.hue);
    }
    firstOutput = finishWrapped(first, firstWords);
    secondOutput = finishWrapped(second, secondWords);
}

// finishPixels for two groups at once, with one test of both hues for the
// wrap in f32: the two groups' steps are then free to interleave.
VOZEZUVA_AVX2_LANE bool finishPixelPair(HlsLanes first, U32 firstWords, U32 &firstOutput,
                                        HlsLanes second, U32 secondWords, U32 &secondOutput) {
    const F32 firstMagnitude =
        reinterpret_cast<F32>(reinterpret_cast<U32>(first.hue) & 0x7FFFFFFFu);
    const F32 secondMagnitude =
        reinterpret_cast<F32>(reinterpret_cast<U32>(second.hue) & 0x7FFFFFFFu);
    if (everyLane((firstMagnitude < kNearHueLimit) & (secondMagnitude < kNearHueLimit))) {
        finishPairWrapped<true>(first, firstWords, firstOutput, second, secondWords, secondOutput);
        return true;
    }
    if (everyLane((firstMagnitude < kSmallHueLimit) & (secondMagnitude < kSmallHueLimit))) {
        finishPairWrapped<false>(first, firstWords, firstOutput, second, secondWords, secondOutput);
        return true;
    }
    return finishPixels(first, firstWords, firstOutput) &&
           finishPixels(second, secondWords, secondOutput);
}

// finishPixelPair and the stores of both groups' words at `firstOut` and
// `secondOut`; false, with nothing stored, when the plain code must do them.
VOZEZUVA_AVX2_LANE bool finishPixelPairInto(HlsLanes first, U32 firstWords, uint8_t *firstOut,
                                            HlsLanes second, U32 secondWords, uint8_t *secondOut) {
    U32 firstResult;
    U32 secondResult;
    if (!finishPixelPair(first, firstWords, firstResult, second, secondWords, secondResult)) {
        return false;
    }
    storePixels(firstOut, firstResult);
    storePixels(secondOut, secondResult);
    return true;
}

// The colours of two groups between their noise and their end
// (walkPixelPairsStaged).
struct HlsPair {
    HlsLanes first;
    HlsLanes second;
};

// finishPixelPair without a branch: both groups' output words whatever their
// hues, and whether they are the right ones, which they are when every hue is
// below kSmallHueLimit (then the words are finishPixelPair's). A hue at or
// above it (or NaN) is replaced by 0 first, so that every conversion stays in
// its range; the caller then discards both words and finishes the groups
// otherwise. Without the branch before the colour model, the finish is one
// run of instructions with the next pair's noise (walkPixelPairsStaged).
VOZEZUVA_AVX2_LANE bool finishPixelPairInDomain(HlsLanes first, U32 firstWords, U32 &firstOutput,
                                                HlsLanes second, U32 secondWords,
                                                U32 &secondOutput) {
    const I32 firstSmall =
        reinterpret_cast<F32>(reinterpret_cast<U32>(first.hue) & 0x7FFFFFFFu) < kSmallHueLimit;
    const I32 secondSmall =
        reinterpret_cast<F32>(reinterpret_cast<U32>(second.hue) & 0x7FFFFFFFu) < kSmallHueLimit;
    first.hue = wrapSmallHue(reinterpret_cast<F32>(reinterpret_cast<I32>(first.hue) & firstSmall));
    second.hue =
        wrapSmallHue(reinterpret_cast<F32>(reinterpret_cast<I32>(second.hue) & secondSmall));
    firstOutput = finishWrapped(first, firstWords);
    secondOutput = finishWrapped(second, secondWords);
    return everyLane(firstSmall & secondSmall);
}

// A stream's values are drawn from its first state by up to this many steps at
// once (the pixel step and Squared's six draws).
inline constexpr int kMaxStreamSteps = 7;

// The generator's numbers and the bit masks of the noise values, kept in memory
// the compiler cannot see into (defined in pixel_lanes.cpp): as constants, GCC
// rebuilt each one in every group (mov, vmovd, vpbroadcastd) once the loop ran
// out of registers; unknown, they are read as memory operands. Uniform 356 -> 330
// instructions per group.
struct NoiseWords {
    U32 lcgMultiplier;
    U32 lcgIncrement;
    // lcgStepsMultiplier(n) and lcgStepsIncrement(n) for n = 0 .. kMaxStreamSteps.
    U32 stepsMultiplier[kMaxStreamSteps + 1];
    U32 stepsIncrement[kMaxStreamSteps + 1];
    // 2 lcgStepsMultiplier(n) and 2 lcgStepsIncrement(n) + 2^31 (see
    // nextNumerator), for n = 0 .. kMaxStreamSteps.
    U32 numeratorMultiplier[kMaxStreamSteps + 1];
    U32 numeratorIncrement[kMaxStreamSteps + 1];
    // 2 lcgStepsIncrement(n), for n = 0 .. kMaxStreamSteps: with the doubled
    // multiplier, twice the state, whose bits 17-31 are the read (nextRead).
    U32 readIncrement[kMaxStreamSteps + 1];
    U32 readBits;       // 0x7FFF: the 15 bits of a read
    U32 exponentOfTwo;  // 0x40000000: the exponent of 2.0f
};
[[gnu::visibility("hidden")]] extern const NoiseWords kNoiseWords;

}  // namespace vozezuva::render::lanes

namespace vozezuva::render {
template <>
inline constexpr bool kRandomWord<lanes::U32> = true;

// The lanes' generator numbers from kNoiseWords.
template <>
struct LcgWords<lanes::U32> {
    static lanes::U32 multiplier() { return lanes::kNoiseWords.lcgMultiplier; }
    static lanes::U32 increment() { return lanes::kNoiseWords.lcgIncrement; }
};
}  // namespace vozezuva::render

namespace vozezuva::render::lanes {

// --- Random field -------------------------------------------------------------------

// The generator step, the reads' bit picking, the coordinate hash and the seed
// mix are the templates of pixel_random.h, instantiated for U32.
using render::coordHash;
using render::lcgStep;
using render::logicalRead;
using render::mixSeed;

// The hashes of the eight columns from `column` on.
inline U32 columnHashes(int32_t column, int32_t origin) {
    const U32 offsets = {0, 1, 2, 3, 4, 5, 6, 7};
    return coordHash(offsets + (static_cast<uint32_t>(column) - static_cast<uint32_t>(origin)));
}

// q * 2^-14 - 1 without a conversion: q as bits 8-22 of the significand of a
// float with the exponent of 2 is 2 + q * 2^-14 exactly, and 3 less is exact too,
// so the bits are those of the plain code's double steps.
inline F32 noiseFromBits(U32 q) {
    return reinterpret_cast<F32>((q << 8) | kNoiseWords.exponentOfTwo) - 3.0f;
}

inline U32 signedRead(U32 state) {
    // The logical read's bits, or those of the negative quotient, masked once.
    const U32 quotient = state < 0x80000000u ? state >> 16 : 0u - ((0u - state) >> 16);
    return quotient & kNoiseWords.readBits;
}

// The stream's state is `steps` generator steps past `origin`. Each draw forms
// its state from the origin in one multiplication and one addition
// (lcgStepsMultiplier), so the draws of a stream do not wait on one another: a
// chain of six multiplications for Squared becomes one. The kernels' draws are
// unrolled, so `steps` is known where each is compiled and picks its numbers
// from kNoiseWords as memory operands. Same states, so same bits.
struct StreamLanes {
    U32 origin;
    int steps;
};

// The column's part of mixSeed, lcgStep(seed ^ columnHash), which the group
// loops form once per strip of columns (see walkPixelGroups) instead of in
// every row: it takes a multiplication off the chain each stream waits on.
inline U32 columnSeed(U32 seed, U32 columnHash) { return lcgStep(seed ^ columnHash); }

// pixelStream from the seed's column part: mixSeed is columnSeed ^ rowHash.
inline StreamLanes columnStream(U32 columnSeed, uint32_t rowHash) {
    return StreamLanes{columnSeed ^ rowHash, 1};
}

// The state one step further, taken as the new origin once the table ends.
inline U32 stepStream(StreamLanes &stream) {
    ++stream.steps;
    const U32 state = stream.origin * kNoiseWords.stepsMultiplier[stream.steps] +
                      kNoiseWords.stepsIncrement[stream.steps];
    if (stream.steps == kMaxStreamSteps) stream = StreamLanes{state, 0};
    return state;
}

// k = q - 16384 in [-16384, 16383] for the stream's next value q 2^-14 - 1 =
// k 2^-14 (q = logicalRead(state)), as stepStream advances the stream: for
// twice the state with 2^31 added, w = 2 state + 2^31 (mod 2^32), bits 17-31
// are the read's 15 bits with the top one flipped, so w shifted right by 17 with
// its sign is q - 16384 (q < 16384 becomes q + 16384 - 32768, q >= 16384
// becomes q - 16384). w comes from the origin as the state does, with the
// numbers doubled and 2^31 added to the increment: one multiplication, one
// addition and one shift, where masking the state and making a float of its
// bits took three operations after the step and a subtraction.
inline I32 nextNumerator(StreamLanes &stream) {
    const int steps = stream.steps + 1;
    const U32 twice = stream.origin * kNoiseWords.numeratorMultiplier[steps] +
                      kNoiseWords.numeratorIncrement[steps];
    stepStream(stream);  // the new origin once the table ends; unused otherwise
    return reinterpret_cast<I32>(twice) >> 17;
}

// The read q of the stream's next value q 2^-14 - 1 (logicalRead), as
// stepStream advances the stream: twice the state, from the origin as in
// nextNumerator but without the 2^31, has the read in bits 17-31, so one
// logical shift right by 17 is q.
inline U32 nextRead(StreamLanes &stream) {
    const int steps = stream.steps + 1;
    const U32 twice = stream.origin * kNoiseWords.numeratorMultiplier[steps] +
                      kNoiseWords.readIncrement[steps];
    stepStream(stream);  // the new origin once the table ends; unused otherwise
    return twice >> 17;
}

// A value of a stream as its numerator k (the value is k 2^-14, see
// nextNumerator): blendKeys forms the difference of two values from theirs.
// Converts to the value (F32) wherever one is wanted: k converted and scaled,
// both exact (k = 0 gives +0, as the plain q 2^-14 - 1 does).
struct NoiseLanes {
    I32 numerator;
    operator F32() const { return __builtin_convertvector(numerator, F32) * 0x1p-14f; }
};

inline NoiseLanes nextNoise(StreamLanes &stream) { return NoiseLanes{nextNumerator(stream)}; }

// Squared's noise value, the f32 product of two consecutive values v1 v2, from
// their numerators, times 2^28: with v = k 2^-14 the exact product is
// k1 k2 2^-28, where |k1 k2| <= 2^28 is exact in int32, so the product's
// rounding to f32 is that of the integer k1 k2 scaled by 2^-28 (no non-zero
// product lies below 2^-28, so the scaling is exact). This returns the rounded
// integer, the value times 2^28; the kernels' amounts carry the 2^-28
// (SquaredDraw::kGroupAmountScale). The blend of two such values in double is
// then the plain blend times 2^28 at every step: b - a is exact either way
// (integers below 2^29, or multiples of 2^-28 below 2), and scaling by a power
// of two commutes with each rounding (nothing comes near the double range's
// ends); the product with amount 2^-28, exact in double, is the plain product
// with the amount. Four operations fewer per product than multiplying the two
// values (Squared 179-182 -> 187-198 Mpix/s, 51 -> 47 instructions a pixel,
// interleaved runs on one core of the AMD EPYC build machine, 3840 x 2160), and
// one more without the scaling.
// The one difference from the plain product: a zero product is +0 here where
// the plain code gives -0 for a negative factor. That changes at most the sign
// of a zero blend ((b - a) t + a is -0 only for a = -0 and (b - a) t = -0), so
// of a zero noise, which the channel then absorbs: c + (+0) and c + (-0) are
// both c unless c is -0, and pixelToHls gives no channel of -0 (hue, lightness
// and saturation are +0 or positive).
inline F32 squaredNoise(StreamLanes &stream) {
    const I32 first = nextNumerator(stream);
    const I32 second = nextNumerator(stream);
    return __builtin_convertvector(first * second, F32);
}

// The context fields the time noise of a group reads, broadcast once per render
// before the pixel loop: read from the NoiseContext inside the loop, every one
// was loaded and broadcast again for each group (the output stores are bytes,
// which may alias the context), about 30 of the 400 instructions per group.
struct TimeNoiseLanes {
    U32 pixelSeed;
    U32 timeKeys[4];
    F32 phaseFraction;
    // The strengths widened to double, as the noise blend uses them, times the
    // draws' amount scale.
    F64 hueAmount;
    F64 lightnessAmount;
    F64 saturationAmount;
};

// amountScale is a power of two that the draws' values leave out (a Draw's
// kGroupAmountScale): the amounts take it, exactly.
inline TimeNoiseLanes timeNoiseLanes(const NoiseContext &context, double amountScale = 1.0) {
    return TimeNoiseLanes{broadcast<U32>(context.pixelSeed),
                          {broadcast<U32>(context.timeKeys[0]), broadcast<U32>(context.timeKeys[1]),
                           broadcast<U32>(context.timeKeys[2]), broadcast<U32>(context.timeKeys[3])},
                          broadcast<F32>(context.phaseFraction),
                          broadcast<F64>(static_cast<double>(context.hueAmount) * amountScale),
                          broadcast<F64>(static_cast<double>(context.lightnessAmount) * amountScale),
                          broadcast<F64>(static_cast<double>(context.saturationAmount) * amountScale)};
}

// The column seeds of the pixel seed and of the four time keys for eight
// columns: what the time noise of a group takes from its columns.
struct TimeColumnLanes {
    U32 pixelSeed;
    U32 timeKeys[4];
};

inline TimeColumnLanes timeColumnLanes(U32 columnHashes, const TimeNoiseLanes &context) {
    TimeColumnLanes column;
    column.pixelSeed = columnSeed(context.pixelSeed, columnHashes);
    for (int i = 0; i < 4; ++i) column.timeKeys[i] = columnSeed(context.timeKeys[i], columnHashes);
    return column;
}

// The two keys of timeBlend as their column seeds, and the weight.
struct BlendLanes {
    U32 keyA;
    U32 keyB;
    F32 weight;
};

inline BlendLanes timeBlend(const TimeColumnLanes &column, uint32_t rowHash,
                            const TimeNoiseLanes &context) {
    const F32 offset = noiseFromBits(signedRead(lcgStep(column.pixelSeed ^ rowHash)));
    const F32 t = offset + context.phaseFraction;
    const I32 lower = t < 0.0f;
    const I32 upper = t > 1.0f;
    const U32 *keys = column.timeKeys;
    return BlendLanes{lower ? keys[0] : (upper ? keys[2] : keys[1]),
                      lower ? keys[1] : (upper ? keys[3] : keys[2]),
                      lower ? t + 1.0f : (upper ? t - 1.0f : t)};
}

// A key's stream from its column seed (BlendLanes), for addTimeNoise.
inline StreamLanes pixelStream(U32 keyColumnSeed, const TimeColumnLanes &, uint32_t rowHash) {
    return columnStream(keyColumnSeed, rowHash);
}

// blendKeys(a, b, t) for every lane, in double.
inline F64 blendKeys(F32 valueA, F32 valueB, F32 weight) {
    const F64 a = widen(valueA);
    return (widen(valueB) - a) * widen(weight) + a;
}

// The same for two values of streams, from their numerators: b - a is their
// difference (in [-32767, 32767]) times 2^-14, so difference times t 2^-14
// (exact in double: a power of two) is the exact (b - a) t, which the plain
// code forms exactly too (16 by 24 significant bits), and a is its numerator
// times 2^-14, exactly. The plain sum follows. (Uniform 316 -> 303 instructions
// per group, Grain's generation 165 -> 147, when this first took b - a from the
// values' bits instead of their values.)
inline F64 blendKeys(NoiseLanes a, NoiseLanes b, F32 weight) {
    const I32 difference = b.numerator - a.numerator;
    return toF64(difference) * (widen(weight) * 0x1p-14) + toF64(a.numerator) * 0x1p-14;
}

// The same blend times 2^14, from the numerators alone: difference times t plus
// the numerator of a, in double. Scaling by a power of two commutes with every
// rounding when nothing nears the ends of the double range, and nothing here
// does (a non-zero product is at least 2^-149, the sum below 2^16), so this is
// exactly blendKeys's value times 2^14, including zeros' signs, infinities and
// NaNs; what follows takes the 2^-14 into a constant it multiplies by anyway,
// which saves two multiplications per four lanes (grainBytes).
inline F64 blendNumerators(NoiseLanes a, NoiseLanes b, F32 weight) {
    const I32 difference = b.numerator - a.numerator;
    return toF64(difference) * widen(weight) + toF64(a.numerator);
}

}  // namespace vozezuva::render::lanes

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES
