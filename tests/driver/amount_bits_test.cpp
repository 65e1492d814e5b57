// The exact f32 bits of the three amounts the render driver stores in the
// context, for every noise kind in both variants, Grain at several grain radii.
// The expected bits come from tests/driver/amount_bits.py, which derives them
// with exact rational arithmetic and its own rounding, not from this code. They
// are checked both on noiseAmounts alone and through planFrame, where an
// optimising compiler once folded the f32 rounding of two amounts away after
// inlining.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ios>
#include <memory>
#include <sstream>
#include <string>

#include "render/frame_setup.h"
#include "render/kernels.h"

namespace vozezuva::render {
namespace {

// Named values for the first column of the tables, where a bare true or false would not tell which
// variant a row belongs to.
constexpr bool kFixed = true;
constexpr bool kFloat = false;

using Bits = std::array<uint32_t, 3>;  // hue, lightness, saturation

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Strengths are in the units of the variant: 65536 stands for 100 % in fixed rows and 100.0 in
// float rows. Both give a hue amount of 360 (0x43B40000) and 1 (0x3F800000) for the other two.
// 39321 is only close to 60 % of 65536, so its hue bits are 0x4357FF28 where the float row with
// 60.0 has 0x43580000.
struct StrengthRow {
    bool fixedPoint;
    StrengthValues strengths;  // as the variant stores them
    Bits bits;                 // for every kind but Grain
};

// For Grain the amounts depend on the grain radius too, so a row adds the two values the radius is
// made from: the horizontal downsample ratio and the grain size.
struct GrainRow {
    bool fixedPoint;
    StrengthValues strengths;
    Ratio downsampleX;
    int32_t grainSize;  // 16.16
    Bits bits;
};

// clang-format off
const StrengthRow kStrengthRows[] = {
    {kFixed, {39321.0, 26214.0, 19661.0}, {0x4357FF28u, 0x3ECCCC00u, 0x3E999A00u}},
    {kFixed, {65536.0, 65536.0, 65536.0}, {0x43B40000u, 0x3F800000u, 0x3F800000u}},
    {kFixed, {1.0, 7.0, 655359.0}, {0x3BB40000u, 0x38E00000u, 0x411FFFF0u}},
    {kFixed, {12345.0, 54321.0, 33333.0}, {0x4287A050u, 0x3F543100u, 0x3F023500u}},
    {kFloat, {60.0, 40.0, 30.0}, {0x43580000u, 0x3ECCCCCDu, 0x3E99999Au}},
    {kFloat, {100.0, 100.0, 100.0}, {0x43B40000u, 0x3F800000u, 0x3F800000u}},
    {kFloat, {0.1, 999.9, 33.3}, {0x3EB851ECu, 0x411FFBE7u, 0x3EAA7EFAu}},
    {kFloat, {12.5, 77.7, 3.14159}, {0x42340000u, 0x3F46E979u, 0x3D00ADF5u}},
};

// Eight sets of strengths, the same as above, each at six radii: 48 rows. Grain amounts are far
// smaller than the others and grow with the radius: full lightness is about 0.00784 (0x3C008081)
// at size 0 and about 0.01176 (0x3C40C0C1) at size 2.5, against 1.0 for the other kinds. The
// ratios 1/2 and 1/3 check that the radius follows the reduced resolution: size 1 at 1/2 lands
// between sizes 0 and 1 at full resolution.
const GrainRow kGrainRows[] = {
    {kFixed, {39321.0, 26214.0, 19661.0}, {1, 1u}, 0x0, {0x3FD8D800u, 0x3B4D999Au, 0x3B1A3434u}},
    {kFixed, {39321.0, 26214.0, 19661.0}, {1, 2u}, 0x10000, {0x3FEE8733u, 0x3B6228F6u, 0x3B299FD3u}},
    {kFixed, {39321.0, 26214.0, 19661.0}, {1, 1u}, 0x10000, {0x40021B33u, 0x3B76B852u, 0x3B390B72u}},
    {kFixed, {39321.0, 26214.0, 19661.0}, {1, 1u}, 0x28000, {0x4022A200u, 0x3B9A3333u, 0x3B674E4Eu}},
    {kFixed, {39321.0, 26214.0, 19661.0}, {1, 3u}, 0xA0000, {0x4034B400u, 0x3BAB5555u, 0x3B8080D6u}},
    {kFixed, {39321.0, 26214.0, 19661.0}, {1, 1u}, 0x1999A, {0x400F1DF4u, 0x3B87B235u, 0x3B4B8CA3u}},
    {kFixed, {65536.0, 65536.0, 65536.0}, {1, 1u}, 0x0, {0x4034B4B5u, 0x3C008081u, 0x3C008081u}},
    {kFixed, {65536.0, 65536.0, 65536.0}, {1, 2u}, 0x10000, {0x4046C6C7u, 0x3C0D5A27u, 0x3C0D5A27u}},
    {kFixed, {65536.0, 65536.0, 65536.0}, {1, 1u}, 0x10000, {0x4058D8D9u, 0x3C1A33CDu, 0x3C1A33CDu}},
    {kFixed, {65536.0, 65536.0, 65536.0}, {1, 1u}, 0x28000, {0x40878788u, 0x3C40C0C1u, 0x3C40C0C1u}},
    {kFixed, {65536.0, 65536.0, 65536.0}, {1, 3u}, 0xA0000, {0x40969697u, 0x3C562B81u, 0x3C562B81u}},
    {kFixed, {65536.0, 65536.0, 65536.0}, {1, 1u}, 0x1999A, {0x406E8830u, 0x3C299F6Cu, 0x3C299F6Cu}},
    {kFixed, {1.0, 7.0, 655359.0}, {1, 1u}, 0x0, {0x3834B4B5u, 0x3560E0E1u, 0x3DA0A091u}},
    {kFixed, {1.0, 7.0, 655359.0}, {1, 2u}, 0x10000, {0x3846C6C7u, 0x35775DC4u, 0x3DB0B09Fu}},
    {kFixed, {1.0, 7.0, 655359.0}, {1, 1u}, 0x10000, {0x3858D8D9u, 0x3586ED54u, 0x3DC0C0ADu}},
    {kFixed, {1.0, 7.0, 655359.0}, {1, 1u}, 0x28000, {0x38878788u, 0x35A8A8A9u, 0x3DF0F0D9u}},
    {kFixed, {1.0, 7.0, 655359.0}, {1, 3u}, 0xA0000, {0x38969697u, 0x35BB6611u, 0x3E05DB23u}},
    {kFixed, {1.0, 7.0, 655359.0}, {1, 1u}, 0x1999A, {0x386E8830u, 0x35946B7Fu, 0x3DD40732u}},
    {kFixed, {12345.0, 54321.0, 33333.0}, {1, 1u}, 0x0, {0x3F082878u, 0x3BD50606u, 0x3B82B7B8u}},
    {kFixed, {12345.0, 54321.0, 33333.0}, {1, 2u}, 0x10000, {0x3F15C61Eu, 0x3BEA536Du, 0x3B8FCA17u}},
    {kFixed, {12345.0, 54321.0, 33333.0}, {1, 1u}, 0x10000, {0x3F2363C4u, 0x3BFFA0D4u, 0x3B9CDC76u}},
    {kFixed, {12345.0, 54321.0, 33333.0}, {1, 1u}, 0x28000, {0x3F4C3CB5u, 0x3C1FC485u, 0x3BC41394u}},
    {kFixed, {12345.0, 54321.0, 33333.0}, {1, 3u}, 0xA0000, {0x3F62EE1Eu, 0x3C318505u, 0x3BD9DCDDu}},
    {kFixed, {12345.0, 54321.0, 33333.0}, {1, 1u}, 0x1999A, {0x3F33BA95u, 0x3C0C987Du, 0x3BAC8C26u}},
    {kFloat, {60.0, 40.0, 30.0}, {1, 1u}, 0x0, {0x3FD8D8D9u, 0x3B4D9A67u, 0x3B1A33CEu}},
    {kFloat, {60.0, 40.0, 30.0}, {1, 2u}, 0x10000, {0x3FEE8822u, 0x3B6229D8u, 0x3B299F62u}},
    {kFloat, {60.0, 40.0, 30.0}, {1, 1u}, 0x10000, {0x40021BB5u, 0x3B76B949u, 0x3B390AF7u}},
    {kFloat, {60.0, 40.0, 30.0}, {1, 1u}, 0x28000, {0x4022A2A3u, 0x3B9A33CEu, 0x3B674DB5u}},
    {kFloat, {60.0, 40.0, 30.0}, {1, 3u}, 0xA0000, {0x4034B4B5u, 0x3BAB5601u, 0x3B808081u}},
    {kFloat, {60.0, 40.0, 30.0}, {1, 1u}, 0x1999A, {0x400F1E83u, 0x3B87B2BDu, 0x3B4B8C1Cu}},
    {kFloat, {100.0, 100.0, 100.0}, {1, 1u}, 0x0, {0x4034B4B5u, 0x3C008081u, 0x3C008081u}},
    {kFloat, {100.0, 100.0, 100.0}, {1, 2u}, 0x10000, {0x4046C6C7u, 0x3C0D5A27u, 0x3C0D5A27u}},
    {kFloat, {100.0, 100.0, 100.0}, {1, 1u}, 0x10000, {0x4058D8D9u, 0x3C1A33CDu, 0x3C1A33CDu}},
    {kFloat, {100.0, 100.0, 100.0}, {1, 1u}, 0x28000, {0x40878788u, 0x3C40C0C1u, 0x3C40C0C1u}},
    {kFloat, {100.0, 100.0, 100.0}, {1, 3u}, 0xA0000, {0x40969697u, 0x3C562B81u, 0x3C562B81u}},
    {kFloat, {100.0, 100.0, 100.0}, {1, 1u}, 0x1999A, {0x406E8830u, 0x3C299F6Cu, 0x3C299F6Cu}},
    {kFloat, {0.1, 999.9, 33.3}, {1, 1u}, 0x0, {0x3B390AF7u, 0x3DA09C84u, 0x3B2B2A24u}},
    {kFloat, {0.1, 999.9, 33.3}, {1, 2u}, 0x10000, {0x3B4B8C10u, 0x3DB0AC2Au, 0x3B3C47F5u}},
    {kFloat, {0.1, 999.9, 33.3}, {1, 1u}, 0x10000, {0x3B5E0D28u, 0x3DC0BBD1u, 0x3B4D65C5u}},
    {kFloat, {0.1, 999.9, 33.3}, {1, 1u}, 0x28000, {0x3B8AC839u, 0x3DF0EAC5u, 0x3B805F9Bu}},
    {kFloat, {0.1, 999.9, 33.3}, {1, 3u}, 0xA0000, {0x3B9A33CEu, 0x3E05D7C3u, 0x3B8EA31Eu}},
    {kFloat, {0.1, 999.9, 33.3}, {1, 1u}, 0x1999A, {0x3B7441BBu, 0x3DD401D9u, 0x3B61F000u}},
    {kFloat, {12.5, 77.7, 3.14159}, {1, 1u}, 0x0, {0x3EB4B4B5u, 0x3BC7B12Au, 0x39812F24u}},
    {kFloat, {12.5, 77.7, 3.14159}, {1, 2u}, 0x10000, {0x3EC6C6C7u, 0x3BDBA948u, 0x398E1A41u}},
    {kFloat, {12.5, 77.7, 3.14159}, {1, 1u}, 0x10000, {0x3ED8D8D9u, 0x3BEFA166u, 0x399B055Fu}},
    {kFloat, {12.5, 77.7, 3.14159}, {1, 1u}, 0x28000, {0x3F078788u, 0x3C15C4E0u, 0x39C1C6B6u}},
    {kFloat, {12.5, 77.7, 3.14159}, {1, 3u}, 0xA0000, {0x3F169697u, 0x3C2668F8u, 0x39D74E92u}},
    {kFloat, {12.5, 77.7, 3.14159}, {1, 1u}, 0x1999A, {0x3EEE8830u, 0x3C03CC00u, 0x39AA85F2u}},
};
// clang-format on

constexpr int32_t kNonGrainKinds[] = {kUniform, kSquared, kBilinear3Octaves, kSmoothstep3Octaves,
                                      kBSpline3Octaves, kBSpline2Octaves};

// Names the row and kind in a failure message, since sameBits reports nothing but the bits.
std::string describe(bool fixedPoint, const StrengthValues &s, int32_t kind) {
    return std::string(fixedPoint ? "fixed" : "float") + " kind " + std::to_string(kind) + " (" +
           std::to_string(s.hue) + ", " + std::to_string(s.lightness) + ", " +
           std::to_string(s.saturation) + ")";
}

// planFrame with a zero time scale stores the amounts and stops before the time
// and the lattice, so nothing but the amounts is computed.
Bits plannedBits(bool fixedPoint, const StrengthValues &strengths, int32_t kind, Ratio downsampleX,
                 int32_t grainSize) {
    // Fields not set here keep their defaults. A test that comes to depend on another input has to
    // set it here.
    FrameInputs inputs;
    inputs.fixedPointParams = fixedPoint;
    inputs.noiseType = kind;
    inputs.strengths = strengths;
    inputs.grainSize = grainSize;
    // The downsample ratio and the grain size go in unprocessed, so planFrame works out the grain
    // radius itself, whereas directBits is handed a finished one.
    inputs.layer.downsampleX = downsampleX;
    inputs.timeScale = 0;
    // A new context for each call keeps amounts of an earlier row from standing in for ones that
    // planFrame did not store.
    auto context = std::make_unique<NoiseContext>();
    // planFrame takes a speed function whatever the time scale, so it gets a constant one.
    const SpeedAt noSpeed = [](int32_t) { return 0.0; };
    // CopyInput is the result expected for a frame without a usable time scale; the amounts must
    // be in the context even so. It has to be an EXPECT, as the ASSERT macros return without a
    // value and do not compile in a function that returns one.
    EXPECT_EQ(planFrame(inputs, noSpeed, *context), FramePlan::CopyInput);
    return {bitsOf(context->hueAmount), bitsOf(context->lightnessAmount),
            bitsOf(context->saturationAmount)};
}

// Calls noiseAmounts on its own. Run beside plannedBits with the same expected bits, it shows
// where a mismatch comes from: if this one passes and the other fails, the arithmetic changed on
// the way through planFrame.
Bits directBits(bool fixedPoint, const StrengthValues &strengths, int32_t kind, double g) {
    const NoiseAmounts a = noiseAmounts(strengths, fixedPoint, kind, g);
    return {bitsOf(a.hue), bitsOf(a.lightness), bitsOf(a.saturation)};
}

::testing::AssertionResult sameBits(const Bits &expected, const Bits &actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::ostringstream text;
    // std::hex stays in force for the stream, so the loop below needs no further formatting. The
    // word hue is already written here, which is why the first entry of names is empty.
    text << std::hex << "expected/actual bits: hue";
    const char *names[] = {"", ", lightness", ", saturation"};
    for (std::size_t i = 0; i < 3; ++i)
        text << names[i] << " 0x" << expected[i] << "/0x" << actual[i];
    return ::testing::AssertionFailure() << text.str();
}

// Eight rows, six kinds and two paths give 96 comparisons. All six kinds share the bits of a row,
// so a kind that began to scale its amounts differently would fail here.
TEST(AmountBits, EveryKindButGrainInBothVariants) {
    for (const StrengthRow &row : kStrengthRows) {
        for (const int32_t kind : kNonGrainKinds) {
            SCOPED_TRACE(describe(row.fixedPoint, row.strengths, kind));
            // The grain radius does not matter outside Grain.
            EXPECT_TRUE(sameBits(row.bits, directBits(row.fixedPoint, row.strengths, kind, 2.5)));
            // 0x28000 is 2.5 in 16.16, and at ratio 1/1 it asks for the same radius that is given
            // to directBits above. A radius other than zero matters: if it leaked into these
            // kinds, the bits would change.
            EXPECT_TRUE(sameBits(row.bits, plannedBits(row.fixedPoint, row.strengths, kind,
                                                       Ratio{1, 1}, 0x28000)));
        }
    }
}

TEST(AmountBits, GrainAtSeveralRadiiInBothVariants) {
    for (const GrainRow &row : kGrainRows) {
        // The denominator is enough to describe the ratio, as the numerator is 1 in every row. The
        // grain size is printed in its raw 16.16 form, in decimal: 0x10000 appears as 65536.
        SCOPED_TRACE(describe(row.fixedPoint, row.strengths, kGrain) + " downsample 1/" +
                     std::to_string(row.downsampleX.den) + " grain size " +
                     std::to_string(row.grainSize));
        // The expected bits were derived outside this code, so taking the radius from grainRadius
        // puts that function under test as well. For example, size 10 (0xA0000) at 1/3 has to give
        // a radius close enough to 10/3 for all three amounts to round to the same f32.
        const double g = grainRadius(row.downsampleX, row.grainSize);
        EXPECT_TRUE(sameBits(row.bits, directBits(row.fixedPoint, row.strengths, kGrain, g)));
        EXPECT_TRUE(sameBits(row.bits, plannedBits(row.fixedPoint, row.strengths, kGrain,
                                                   row.downsampleX, row.grainSize)));
    }
}

}  // namespace
}  // namespace vozezuva::render
