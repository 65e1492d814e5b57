// Golden renders through the module: one row per case, one expected hash of the
// output bytes. The bytes are the contract; a changed hash is a changed effect.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace vozezuva::e2e {
namespace {

enum Kind : int32_t {
    Uniform = 1,
    Squared = 2,
    Grain = 3,
    Bilinear3Octaves = 4,
    Smoothstep3Octaves = 5,
    BSpline3Octaves = 6,
    BSpline2Octaves = 7,
};
enum Variant { Float, Fixed };

struct GoldenCase {
    const char *name;  // Kind_Variant_..._FrameN
    Kind kind;
    Variant variant;
    double hue, lightness, saturation;         // percent
    double speed;                              // Noise Animation Speed
    std::vector<standin::Keyframe> speedKeys;  // when not empty, instead of `speed`
    double grainSize;
    int32_t frame;
    int32_t width, height;
    int32_t originX, originY;
    uint32_t downsample;  // 1 / downsample along both axes
    Smoothing smoothing;
    uint64_t hash;  // FNV-1a 64 of the output bytes
};

void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }

constexpr Smoothing kIdentity = Smoothing::Identity;
constexpr Smoothing kBlur = Smoothing::Blur;

// Grain rows use the identity smoothing so their hash is the plug-in's alone;
// one row goes through the host's blur. The rows Uniform_Float_Frame0,
// Uniform_Fixed_Frame12, Uniform_Float_Speed7_Frame12 and Squared_Fixed_Speed13_Frame11
// were also reproduced by a separate implementation, and every Grain row on the
// identity smoothing by tests/render/grain_reference.py (the grain_reference test
// runs it). In the Rounded and Odd rows the percentages are not exact in f32, so
// the floating variant's amounts depend on the strengths' rounding before the
// Grain factor; without it six pixels of Grain_Float_Rounded_Frame10 change.
// clang-format off
const GoldenCase kGolden[] = {
    // name                             kind     variant hue    light  sat    speed keys grain frame w   h   ox oy down smoothing hash
    {"Uniform_Float_Frame0",            Uniform, Float,  25.0,  30.0,  50.0,  24.0, {}, 1.0,  0,    37, 23, 0, 0, 1,  kIdentity, 0x56EC027B33E02510ull},
    {"Uniform_Fixed_Frame12",           Uniform, Fixed,  25.0,  30.0,  50.0,  24.0, {}, 1.0,  12,   37, 23, 0, 0, 1,  kIdentity, 0x5C35B95D82412389ull},
    {"Uniform_Float_Speed7_Frame12",    Uniform, Float,  100.0, 100.0, 100.0, 7.0,  {}, 1.0,  12,   37, 23, 0, 0, 1,  kIdentity, 0x1398D6472B282ACFull},
    {"Uniform_Float_Origin_Frame3",     Uniform, Float,  10.0,  5.0,   20.0,  24.0, {}, 1.0,  3,    37, 23, 5, -3, 1, kIdentity, 0x324A0E612236240Aull},
    {"Uniform_Float_Keyframed_Frame30", Uniform, Float,  25.0,  30.0,  50.0,  0.0,
        {{0, 0x180000}, {20, 0x3C0000}, {40, 0}},                                 1.0,  30,   37, 23, 0, 0, 1,  kIdentity, 0xD7FBF9BF88A0C9BAull},
    {"Squared_Float_Frame7",            Squared, Float,  25.0,  30.0,  50.0,  24.0, {}, 1.0,  7,    37, 23, 0, 0, 1,  kIdentity, 0x80E814438D8C0E79ull},
    {"Squared_Fixed_Speed13_Frame11",   Squared, Fixed,  25.0,  30.0,  50.0,  13.0, {}, 1.0,  11,   37, 23, 0, 0, 1,  kIdentity, 0x5B3A7A0F018F78C9ull},
    {"Squared_Fixed_Frame100",          Squared, Fixed,  80.0,  0.0,   40.0,  24.0, {}, 1.0,  100,  64, 9,  0, 0, 1,  kIdentity, 0xCD84E7BE66C3F20Bull},
    {"Grain_Fixed_Frame12",             Grain,   Fixed,  100.0, 100.0, 100.0, 24.0, {}, 1.0,  12,   37, 23, 0, 0, 1,  kIdentity, 0xA70A3CFC2C3B0666ull},
    {"Grain_Float_Frame12",             Grain,   Float,  100.0, 100.0, 100.0, 24.0, {}, 1.0,  12,   37, 23, 0, 0, 1,  kIdentity, 0xA70A3CFC2C3B0666ull},
    {"Grain_Float_Size3_Frame5",        Grain,   Float,  50.0,  200.0, 70.0,  24.0, {}, 3.0,  5,    37, 23, 2, 7, 1,  kIdentity, 0xD9A4D725D7259B76ull},
    {"Grain_Float_Rounded_Frame10",     Grain,   Float,  60.0,  40.0,  30.0,  24.0, {}, 0.0,  10,   37, 23, -17, 0, 1, kIdentity, 0x698AA52B8E59560Aull},
    {"Grain_Fixed_Rounded_Frame10",     Grain,   Fixed,  60.0,  40.0,  30.0,  24.0, {}, 0.0,  10,   37, 23, -17, 0, 1, kIdentity, 0xAC1B0C38EFD64E88ull},
    {"Grain_Float_Odd_Frame9",          Grain,   Float,  33.3,  12.5,  77.7,  24.0, {}, 1.7,  9,    37, 23, 3, -5, 1,  kIdentity, 0x2AC429E353D9B6F0ull},
    {"Grain_Fixed_Odd_Frame9",          Grain,   Fixed,  33.3,  12.5,  77.7,  24.0, {}, 1.7,  9,    37, 23, 3, -5, 1,  kIdentity, 0x3F97668C6EB0862Cull},
    {"Grain_Float_Blur_Frame12",        Grain,   Float,  100.0, 100.0, 100.0, 24.0, {}, 2.0,  12,   37, 23, 0, 0, 1,  kBlur,     0x609120DBD107FA7Eull},
    // The smooth kinds: speed 24 gives lattice seed 0 at fraction 24/90, speed 100
    // seed 0x5A0000 at 10/90, speed 200 seed 0xB40000 at 20/90; every row below was
    // also reproduced by a separate implementation.
    {"Bilinear3Octaves_Float_Frame0",           Bilinear3Octaves,   Float,  25.0,  30.0,  50.0,  24.0,  {}, 1.0,  0,    37, 23, 0,  0, 1,   kIdentity, 0xA81DB8F4C0554C7Eull},
    {"Bilinear3Octaves_Fixed_Speed100_Frame12", Bilinear3Octaves,   Fixed,  100.0, 100.0, 100.0, 100.0, {}, 1.0,  12,   37, 23, 0,  0, 1,   kIdentity, 0xBED21AB8F660C3EEull},
    {"Smoothstep3Octaves_Float_Frame0",         Smoothstep3Octaves, Float,  25.0,  30.0,  50.0,  24.0,  {}, 1.0,  0,    37, 23, 0,  0, 1,   kIdentity, 0x0C70C8AD7E04FEF8ull},
    {"Smoothstep3Octaves_Fixed_Grain3_Frame5",  Smoothstep3Octaves, Fixed,  50.0,  20.0,  70.0,  24.0,  {}, 3.0,  5,    37, 23, 0,  0, 1,   kIdentity, 0xCC1FC2575FE79234ull},
    {"BSpline3Octaves_Float_Frame0",            BSpline3Octaves,    Float,  25.0,  30.0,  50.0,  24.0,  {}, 1.0,  0,    37, 23, 0,  0, 1,   kIdentity, 0x0358619FDCB1BAA5ull},
    {"BSpline3Octaves_Float_Origin_Frame3",     BSpline3Octaves,    Float,  100.0, 60.0,  40.0,  200.0, {}, 0.5,  3,    37, 23, 5,  -3, 1,   kIdentity, 0x27B7F36DF241E021ull},
    {"BSpline3Octaves_Float_HalfRes_Frame7",    BSpline3Octaves,    Float,  40.0,  30.0,  60.0,  24.0,  {}, 2.0,  7,    37, 23, 0,  0, 2,   kIdentity, 0x10D39A274E87678Full},
    {"BSpline2Octaves_Float_Frame0",            BSpline2Octaves,    Float,  25.0,  30.0,  50.0,  24.0,  {}, 1.0,  0,    37, 23, 0,  0, 1,   kIdentity, 0xF92D21162AC96EC1ull},
    {"BSpline2Octaves_Fixed_Keyframed_Frame30", BSpline2Octaves,    Fixed,  25.0,  30.0,  50.0,  0.0,
        {{0, 0x180000}, {20, 0x3C0000}, {40, 0}},                                    1.0,  30,   37, 23, 0,  0, 1,   kIdentity, 0xF4263DE1029E3F38ull},
    {"Bilinear3Octaves_Float_Wide_Frame0",      Bilinear3Octaves,   Float,  100.0, 100.0, 100.0, 24.0,  {}, 0.0,  0,    97, 31, 11, 13, 1,   kIdentity, 0x92D748A2E3D2D17Cull},
};
// clang-format on

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputHashIsPinned) {
    const GoldenCase &c = GetParam();
    ReadyEffect effect(c.variant == Fixed, withSmoothing(c.smoothing));
    effect.fx.params().setConstant(kNoise, c.kind);
    effect.setStrengths(c.hue, c.lightness, c.saturation);
    effect.fx.params().setConstant(kGrainSize, c.grainSize * 65536.0);
    if (c.speedKeys.empty()) {
        effect.fx.params().setConstant(kSpeed, c.speed * 65536.0);
    } else {
        effect.fx.params().setKeyframes(kSpeed, c.speedKeys);
    }
    RenderRequest request = frameRequest(c.frame);
    request.originX = c.originX;
    request.originY = c.originY;
    request.downsampleX = HostRatio{1, c.downsample};
    request.downsampleY = HostRatio{1, c.downsample};
    Image input = patternInput(c.width, c.height);
    Image output(c.width, c.height);
    ASSERT_EQ(effect.fx.render(request, input, output).code, 0);
    EXPECT_TRUE(alphaKept(input, output));
    const uint64_t hash = fnv1a64(output);
    if (hash != c.hash) {
        ADD_FAILURE() << c.name << ": expected hash 0x" << std::hex << c.hash << ", got 0x" << hash
                      << "; output written to " << writeImage(output, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(kGolden),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozezuva::e2e
