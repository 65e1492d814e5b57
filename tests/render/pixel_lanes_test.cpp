// The eight-pixel groups against the plain one-pixel code: each lane function
// against its plain counterpart, and every kernel against its plain loop, byte
// for byte.
#pragma GCC diagnostic ignored "-Wpsabi"  // vectors passed between test helpers

#include "render/pixel_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/grain.h"
#include "render/kernel_reference.h"
#include "render/kernels.h"
#include "render/pixel_finish.h"
#include "render/pixel_noise.h"
#include "render/smooth_noise.h"
#include "test_image.h"
#include "time_zero_context.h"

namespace vozezuva::render {
namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// --- Every kernel against its plain loop --------------------------------------------

using Kernel = int32_t (*)(const NoiseContext &, const ImageView &, const ImageView &);

struct KernelPair {
    const char *name;
    Kernel kernel;
    Kernel plain;
};

void PrintTo(const KernelPair &k, std::ostream *os) { *os << k.name; }

const KernelPair kKernelPairs[] = {
    {"Uniform", renderUniformNoise, renderUniformNoisePlain},
    {"Squared", renderSquaredNoise, renderSquaredNoisePlain},
    {"GenerateGrain", generateGrain, generateGrainPlain},
    {"CombineGrain", combineGrain, combineGrainPlain},
};

class GroupsMatchPlainLoop : public testing::TestWithParam<KernelPair> {
protected:
    // Runs both over a copy of the same output (combineGrain reads it) and
    // compares every byte, row padding included.
    void expectSameBytes(const NoiseContext &context, TestImage &input, const TestImage &output) {
        TestImage grouped = output;
        TestImage plain = output;
        ASSERT_EQ(GetParam().kernel(context, input.view(), grouped.view()), 0);
        ASSERT_EQ(GetParam().plain(context, input.view(), plain.view()), 0);
        ASSERT_EQ(grouped.bytes.size(), plain.bytes.size());
        for (size_t i = 0; i < plain.bytes.size(); ++i) {
            ASSERT_EQ(grouped.bytes[i], plain.bytes[i])
                << "byte " << i % plain.rowBytes << " of row " << i / plain.rowBytes;
        }
    }
};

// A random image: every colour, alpha and grain byte is possible.
TestImage randomImage(int32_t width, int32_t height, uint32_t seed, int32_t padding = 0) {
    TestImage image(width, height, padding);
    for (uint8_t &byte : image.bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 23);
    }
    return image;
}

TEST_P(GroupsMatchPlainLoop, OddWidthsAndOrigins) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain loop only";
    const struct {
        int32_t width, height, originX, originY;
    } shapes[] = {
        {1, 3, 0, 0},
        {7, 2, 5, -3},
        {8, 2, 0, 0},
        {9, 3, -1, 1},
        {17, 5, 123, -77},
        {33, 4, -9, 4},
        {64, 3, 2, 2},
        {13, 2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
    };
    for (const auto &s : shapes) {
        SCOPED_TRACE(testing::Message()
                     << s.width << "x" << s.height << " at " << s.originX << "," << s.originY);
        NoiseContext context = timeZeroContext(90.0f, 0.3f, 0.5f);
        context.timeKeys = {13793u * 40, 13793u * 41, 13793u * 42, 13793u * 43};
        context.phaseFraction = 0.61f;
        context.layer.originX = s.originX;
        context.layer.originY = s.originY;
        TestImage input = randomImage(s.width, s.height, 7u + s.width, 12);
        expectSameBytes(context, input, randomImage(s.width, s.height, 99u + s.width, 12));
    }
}

TEST_P(GroupsMatchPlainLoop, PhasesAndStrengths) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain loop only";
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float fraction, hue, lightness, saturation;
    } settings[] = {
        {0.0f, 360.0f, 1.0f, 1.0f},    {1.0f, 36.0f, 0.1f, 0.1f},    {0.5f, 0.0f, 0.0f, 0.0f},
        {0.25f, -360.0f, -1.0f, 2.0f}, {0.75f, 1e9f, 1e9f, 1e9f},  // quotients past 32 bits
        {0.3f, kNaN, 0.2f, kInf},      {0.9f, 2.8f, 0.009f, 0.009f},
        {0.4f, 2e7f, 0.5f, 0.5f},  // hues either side of 2^24 in the groups of one pair
        {0.6f, 0x1.234568p-120f, 0.3f, 1e-45f},  // amounts that cannot take the dither's 2^-14
    };
    for (const auto &s : settings) {
        SCOPED_TRACE(testing::Message() << "fraction " << s.fraction << " amounts " << s.hue << ","
                                        << s.lightness << "," << s.saturation);
        NoiseContext context = timeZeroContext(s.hue, s.lightness, s.saturation);
        context.phaseFraction = s.fraction;
        context.layer.originX = 3;
        TestImage input = randomImage(43, 9, 5u);
        expectSameBytes(context, input, randomImage(43, 9, 11u));
    }
}

TEST_P(GroupsMatchPlainLoop, MismatchedSizes) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain loop only";
    const struct {
        int32_t inputWidth, inputHeight, outputWidth, outputHeight;
    } sizes[] = {{20, 3, 11, 4}, {11, 4, 20, 3}, {16, 2, 15, 2}, {5, 5, 40, 1}};
    for (const auto &s : sizes) {
        TestImage input = randomImage(s.inputWidth, s.inputHeight, 3u, 4);
        expectSameBytes(timeZeroContext(90.0f, 0.3f, 0.5f), input,
                        randomImage(s.outputWidth, s.outputHeight, 4u, 8));
    }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, GroupsMatchPlainLoop, testing::ValuesIn(kKernelPairs),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Every kind on random cases ----------------------------------------------------

template <int32_t kNoiseType>
int32_t smoothKernel(const NoiseContext &context, const ImageView &input, const ImageView &output) {
    return renderSmoothNoise(context, kNoiseType, input, output);
}
template <int32_t kNoiseType>
int32_t smoothPlain(const NoiseContext &context, const ImageView &input, const ImageView &output) {
    return renderSmoothNoisePlain(context, kNoiseType, input, output);
}

const KernelPair kEveryKind[] = {
    {"Uniform", renderUniformNoise, renderUniformNoisePlain},
    {"Squared", renderSquaredNoise, renderSquaredNoisePlain},
    {"GenerateGrain", generateGrain, generateGrainPlain},
    {"CombineGrain", combineGrain, combineGrainPlain},
    {"Bilinear3Octaves", smoothKernel<kBilinear3Octaves>, smoothPlain<kBilinear3Octaves>},
    {"Smoothstep3Octaves", smoothKernel<kSmoothstep3Octaves>, smoothPlain<kSmoothstep3Octaves>},
    {"BSpline3Octaves", smoothKernel<kBSpline3Octaves>, smoothPlain<kBSpline3Octaves>},
    {"BSpline2Octaves", smoothKernel<kBSpline2Octaves>, smoothPlain<kBSpline2Octaves>},
};

// A fixed-seed generator, so a failing case can be replayed from its number.
class CaseRandom {
public:
    explicit CaseRandom(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 32);
    }
    int32_t between(int32_t low, int32_t high) {  // both included
        return low + static_cast<int32_t>(next() % static_cast<uint32_t>(high - low + 1));
    }
    float uniform(float low, float high) {
        return low + (high - low) * static_cast<float>(next() >> 8) * 0x1p-24f;
    }
    template <size_t N>
    float pick(const float (&values)[N]) {
        return values[next() % N];
    }

private:
    uint64_t state_;
};

// One random case: a context (strengths, phase, keys, origins, layer, downsample,
// lattice and its scale) and input and output images of one size with random
// bytes and row padding. Strengths and scales mix ordinary values with zeros of
// both signs, huge values and non-finite ones; a quarter of the strengths are
// drawn at random from a wide range.
struct RandomCase {
    std::unique_ptr<NoiseContext> context;
    TestImage input;
    TestImage output;
    std::string description;
};

RandomCase randomCase(CaseRandom &random) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float hues[] = {0.0f, -0.0f, 1.0f, 90.0f, 360.0f, -360.0f, 1e9f, 3e38f, -1e-30f, kNaN, kInf, -kInf};
    const float units[] = {0.0f, -0.0f, 0.01f, 0.5f, 1.0f, -1.0f, 1e9f, kNaN, kInf, -kInf};
    const float scales[] = {static_cast<float>(1.0 / 3.0), 0.2f, 1.0f, -0.2f, 1e-9f, 1.5f, 2.5f,
                            6.0e6f, kNaN, kInf, 0.0f};
    const int32_t width = random.between(1, 300);
    const int32_t height = random.between(1, 5);
    const int32_t padding = random.between(0, 13);

    auto context = std::make_unique<NoiseContext>(timeZeroContext());
    context->hueAmount = random.next() % 4 == 0 ? random.uniform(-720.0f, 720.0f) : random.pick(hues);
    context->lightnessAmount = random.next() % 4 == 0 ? random.uniform(-2.0f, 2.0f) : random.pick(units);
    context->saturationAmount = random.next() % 4 == 0 ? random.uniform(-2.0f, 2.0f) : random.pick(units);
    for (uint32_t &key : context->timeKeys) key = random.next();
    context->phaseFraction = random.next() % 5 == 0 ? static_cast<float>(random.next() % 2)
                                                    : random.uniform(0.0f, 1.0f);
    const int32_t originChoice = random.between(0, 3);
    for (int32_t *origin : {&context->layer.originX, &context->layer.originY}) {
        const int32_t near = random.between(-300, 300);
        *origin = originChoice == 0   ? 0
                  : originChoice == 1 ? near
                  : originChoice == 2 ? (near < 0 ? INT32_MIN - near : INT32_MAX - near)
                                      : static_cast<int32_t>(random.next());
    }
    const Ratio ratios[] = {{1, 1}, {1, 2}, {2, 3}};
    const Ratio down = ratios[random.next() % 3];
    context->layer.downsampleX = context->layer.downsampleY = down;
    context->layer.layerWidth = (width + random.between(0, 40)) * static_cast<int32_t>(down.den) / down.num;
    context->layer.layerHeight = (height + random.between(0, 40)) * static_cast<int32_t>(down.den) / down.num;
    context->latticeScale = random.next() % 4 == 0 ? random.uniform(-2.0f, 2.0f) : random.pick(scales);
    buildLattice(random.next(), random.next(), random.uniform(0.0f, 1.0f), context->lattice);

    TestImage input = randomImage(width, height, random.next(), padding);
    // Runs of transparent pixels, as footage with mattes has.
    if (random.next() % 2 == 0) {
        const int32_t y = random.between(0, height - 1);
        const int32_t first = random.between(0, width - 1);
        for (int32_t x = first; x < width && x < first + random.between(1, 40); ++x)
            input.pixel(x, y)[kAlpha] = 0;
    }
    TestImage output = randomImage(width, height, random.next(), padding);

    std::ostringstream description;
    description << width << "x" << height << " padding " << padding << " origin "
                << context->layer.originX << "," << context->layer.originY << " amounts "
                << context->hueAmount << "," << context->lightnessAmount << ","
                << context->saturationAmount << " fraction " << context->phaseFraction
                << " scale " << context->latticeScale << " downsample " << down.num << "/"
                << down.den;
    return RandomCase{std::move(context), std::move(input), std::move(output), description.str()};
}

class EveryKindMatchesPlainLoop : public testing::TestWithParam<KernelPair> {};

TEST_P(EveryKindMatchesPlainLoop, OnRandomCases) {
    if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine runs the plain loop only";
    CaseRandom random(0x5EED0000u + std::string(GetParam().name).size());
    for (int n = 0; n < 200; ++n) {
        RandomCase c = randomCase(random);
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << c.description);
        TestImage grouped = c.output;
        TestImage plain = c.output;
        ASSERT_EQ(GetParam().kernel(*c.context, c.input.view(), grouped.view()), 0);
        ASSERT_EQ(GetParam().plain(*c.context, c.input.view(), plain.view()), 0);
        for (size_t i = 0; i < plain.bytes.size(); ++i) {
            ASSERT_EQ(grouped.bytes[i], plain.bytes[i])
                << "byte " << i % plain.rowBytes << " of row " << i / plain.rowBytes;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EveryKindMatchesPlainLoop, testing::ValuesIn(kEveryKind),
                         [](const auto &info) { return std::string(info.param.name); });

#if VOZEZUVA_PIXEL_LANES

// --- Each lane function against its plain counterpart ---------------------------------

// The lane functions as the kernels run them: built for AVX2 and inlined into one
// function (some are AVX2 builtins that no other code may call), on machines
// that have it. LANES_TEST(Name) declares the test Lanes.Name and opens the body.
#define LANES_TEST(name)                                                             \
    [[gnu::target("avx2"), gnu::flatten]] void name##Body();                         \
    TEST(Lanes, name) {                                                              \
        if (!pixelGroupsAvailable()) GTEST_SKIP() << "this machine has no AVX2";     \
        name##Body();                                                                \
    }                                                                                \
    void name##Body()

lanes::U32 wordsOf(const uint8_t (&pixels)[lanes::kLanes][4]) {
    return lanes::loadPixels(&pixels[0][0]);
}

LANES_TEST(PixelToHlsOfEveryColour) {
    for (uint32_t first = 0; first < (1u << 24); first += lanes::kLanes) {
        uint8_t pixels[lanes::kLanes][4];
        for (uint32_t i = 0; i < lanes::kLanes; ++i) {
            const uint32_t rgb = first + i;
            pixels[i][kAlpha] = static_cast<uint8_t>(i * 31);
            pixels[i][kRed] = static_cast<uint8_t>(rgb >> 16);
            pixels[i][kGreen] = static_cast<uint8_t>(rgb >> 8);
            pixels[i][kBlue] = static_cast<uint8_t>(rgb);
        }
        const lanes::HlsLanes grouped = lanes::pixelToHls(wordsOf(pixels));
        for (int i = 0; i < lanes::kLanes; ++i) {
            const HlsColor plain = pixelToHls(pixels[i]);
            const bool same = bitsOf(grouped.hue[i]) == bitsOf(plain.hue) &&
                              bitsOf(grouped.lightness[i]) == bitsOf(plain.lightness) &&
                              bitsOf(grouped.saturation[i]) == bitsOf(plain.saturation);
            ASSERT_TRUE(same) << "rgb " << std::hex << first + i;
        }
    }
}

// finishPixels (and the pair's branch-free finish) against finishPixel over
// hues at and around every breakpoint, lightness and saturation at their ends
// and at one half, and values outside the domain that the wrap and the clamps
// bring back.
LANES_TEST(FinishPixelsOverTheWholeDomain) {
    std::vector<float> hues = {-1e-6f, -10.0f, -359.5f, 725.0f, 1e6f, 1e9f, -1e9f,
                               std::nextafter(16777216.0f, 0.0f), -16777216.0f,
                               std::numeric_limits<float>::quiet_NaN()};
    for (float breakpoint : {0.0f, 60.0f, 120.0f, 180.0f, 240.0f, 300.0f, 360.0f}) {
        float below = breakpoint;
        float above = breakpoint;
        for (int i = 0; i < 3; ++i) {
            below = std::nextafter(below, -1e9f);
            above = std::nextafter(above, 1e9f);
            hues.push_back(below);
            hues.push_back(above);
        }
        hues.push_back(breakpoint);
    }
    for (int i = 0; i < 360; ++i) hues.push_back(static_cast<float>(i) + 0.37f);
    std::vector<float> units = {
        0.0f,  1.0f, 0.5f,  std::nextafter(0.5f, 1.0f), std::nextafter(0.5f, 0.0f),
        -0.1f, 1.1f, 1e-30f};
    for (int i = 1; i < 64; ++i) units.push_back(static_cast<float>(i) / 64.0f + 0.001f);

    const uint8_t alpha[lanes::kLanes][4] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
    std::vector<HlsColor> colours;
    for (float h : hues)
        for (float l : units)
            for (float s : units) colours.push_back(HlsColor{h, l, s});
    while (colours.size() % lanes::kLanes != 0) colours.push_back(HlsColor{0.0f, 0.0f, 0.0f});

    for (size_t first = 0; first < colours.size(); first += lanes::kLanes) {
        lanes::HlsLanes grouped;
        for (int i = 0; i < lanes::kLanes; ++i) {
            grouped.hue[i] = colours[first + i].hue;
            grouped.lightness[i] = colours[first + i].lightness;
            grouped.saturation[i] = colours[first + i].saturation;
        }
        // The branch-free finish of a pair, with this group first or second and
        // a grey one beside it: right exactly when every hue is below 2^24, and
        // then the same words.
        bool allSmall = true;
        for (int i = 0; i < lanes::kLanes; ++i)
            allSmall = allSmall && std::fabs(colours[first + i].hue) < 16777216.0f;
        const lanes::HlsLanes grey{};
        lanes::U32 pairWords[2];
        lanes::U32 greyWords;
        ASSERT_EQ(lanes::finishPixelPairInDomain(grouped, wordsOf(alpha), pairWords[0], grey,
                                                 wordsOf(alpha), greyWords),
                  allSmall);
        ASSERT_EQ(lanes::finishPixelPairInDomain(grey, wordsOf(alpha), greyWords, grouped,
                                                 wordsOf(alpha), pairWords[1]),
                  allSmall);
        lanes::U32 words;
        if (!lanes::finishPixels(grouped, wordsOf(alpha), words)) {
            // Only a hue whose quotient leaves the 32-bit range is handed back.
            bool anyHuge = false;
            for (int i = 0; i < lanes::kLanes; ++i)
                anyHuge = anyHuge || !(std::fabs(colours[first + i].hue / 360.0) < 2147483648.0);
            ASSERT_TRUE(anyHuge) << colours[first].hue;
            continue;
        }
        for (int i = 0; i < lanes::kLanes; ++i) {
            uint8_t plain[4];
            finishPixel(colours[first + i], alpha[i], plain);
            uint32_t plainWord;
            std::memcpy(&plainWord, plain, sizeof plainWord);
            ASSERT_EQ(words[i], plainWord)
                << "hls " << colours[first + i].hue << "," << colours[first + i].lightness << ","
                << colours[first + i].saturation;
            if (!allSmall) continue;
            for (const lanes::U32 &pair : pairWords) {
                ASSERT_EQ(pair[i], plainWord)
                    << "pair, hls " << colours[first + i].hue << ","
                    << colours[first + i].lightness << "," << colours[first + i].saturation;
            }
        }
    }
}

LANES_TEST(WrapHueHandsBackWhatItCannotDo) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (float odd : {1e12f, -1e12f, kNaN, std::numeric_limits<float>::infinity()}) {
        lanes::F32 hue = lanes::broadcast<lanes::F32>(10.0f);
        hue[5] = odd;
        const lanes::F32 before = hue;
        EXPECT_FALSE(lanes::wrapHue(hue)) << odd;
        for (int i = 0; i < lanes::kLanes; ++i) EXPECT_EQ(bitsOf(hue[i]), bitsOf(before[i]));
    }
}

// The wrap's hue bits against the plain wrap where the f32 shortcut could go
// wrong: a few steps either side of every multiple of 360 (where the quotient
// estimate is one off) and of the shortcut's limits, zeros of both signs, the
// smallest subnormals, and a thinned walk over every f32 of either sign below
// 2^24 (the whole range, all 2.5e9 values, passed once when this was written).
LANES_TEST(WrapHueMatchesThePlainWrap) {
    std::vector<float> hues = {0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1p-126f, -0x1p-126f};
    auto around = [&](float centre) {
        float below = centre;
        float above = centre;
        hues.push_back(centre);
        for (int i = 0; i < 4; ++i) {
            below = std::nextafter(below, -1e30f);
            above = std::nextafter(above, 1e30f);
            hues.push_back(below);
            hues.push_back(above);
        }
    };
    for (int32_t n = -46604; n <= 46604; ++n) around(static_cast<float>(n) * 360.0f);
    for (float limit : {256.0f, 512.0f, 720.0f, lanes::kNearHueLimit, lanes::kSmallHueLimit}) {
        around(limit);
        around(-limit);
    }
    for (uint32_t bits = 0; bits < 0x4B800000u; bits += 9973u) {
        float hue;
        std::memcpy(&hue, &bits, sizeof hue);
        hues.push_back(hue);
        hues.push_back(-hue);
    }
    while (hues.size() % lanes::kLanes != 0) hues.push_back(1.0f);

    // wrapHue, and each of its f32 ways on every group within its range (wrapHue
    // takes the nearest range only).
    for (size_t first = 0; first < hues.size(); first += lanes::kLanes) {
        lanes::F32 hue;
        for (int i = 0; i < lanes::kLanes; ++i) hue[i] = hues[first + i];
        const auto below = [&](float limit) {
            for (int i = 0; i < lanes::kLanes; ++i) {
                if (!(std::fabs(hue[i]) < limit)) return false;
            }
            return true;
        };
        lanes::F32 grouped = hue;
        ASSERT_TRUE(lanes::wrapHue(grouped)) << hues[first];
        const lanes::F32 near = below(lanes::kNearHueLimit) ? lanes::wrapNearHue(hue) : grouped;
        const lanes::F32 small = below(lanes::kSmallHueLimit) ? lanes::wrapSmallHue(hue) : grouped;
        for (int i = 0; i < lanes::kLanes; ++i) {
            const uint32_t plain = bitsOf(wrapHue(hues[first + i]));
            ASSERT_EQ(bitsOf(grouped[i]), plain) << std::hexfloat << hues[first + i];
            ASSERT_EQ(bitsOf(near[i]), plain) << std::hexfloat << hues[first + i];
            ASSERT_EQ(bitsOf(small[i]), plain) << std::hexfloat << hues[first + i];
        }
    }
}

LANES_TEST(RandomFieldMatchesThePlainField) {
    const uint32_t notableStates[] = {0u,          0x00010000u, 0x7FFFFFFFu, 0x80000000u,
                                      0x80010000u, 0x80010001u, 0xFFFF0001u, 0xFFFFFFFFu};
    lanes::U32 states;
    for (int i = 0; i < lanes::kLanes; ++i) states[i] = notableStates[i];
    const lanes::U32 signedQ = lanes::signedRead(states);
    const lanes::U32 logicalQ = lanes::logicalRead(states);
    for (int i = 0; i < lanes::kLanes; ++i) {
        EXPECT_EQ(signedQ[i], signedRead(notableStates[i])) << std::hex << notableStates[i];
        EXPECT_EQ(logicalQ[i], logicalRead(notableStates[i])) << std::hex << notableStates[i];
    }

    NoiseContext context = timeZeroContext();
    for (float fraction : {0.0f, 0.5f, 0.999f, 1.0f}) {
        context.phaseFraction = fraction;
        for (int32_t y = -3; y < 3; ++y) {
            const uint32_t rowHash = layerHash(y, 17);
            for (int32_t x = -40; x < 40; x += lanes::kLanes) {
                const lanes::U32 hashes = lanes::columnHashes(x, -5);
                const lanes::TimeNoiseLanes timeNoise = lanes::timeNoiseLanes(context);
                const lanes::TimeColumnLanes columns = lanes::timeColumnLanes(hashes, timeNoise);
                const lanes::BlendLanes blend = lanes::timeBlend(columns, rowHash, timeNoise);
                lanes::StreamLanes streamA = lanes::pixelStream(blend.keyA, columns, rowHash);
                // More draws than one table of steps holds, so that the stream
                // moves its origin on twice.
                lanes::F32 draws[2 * lanes::kMaxStreamSteps + 3];
                for (lanes::F32 &draw : draws) draw = lanes::nextNoise(streamA);
                for (int i = 0; i < lanes::kLanes; ++i) {
                    const uint32_t columnHash = layerHash(x + i, -5);
                    ASSERT_EQ(hashes[i], columnHash);
                    const TimeBlend plain = timeBlend(columnHash, rowHash, context);
                    // The lanes carry each key as its column seed.
                    ASSERT_EQ(blend.keyA[i], lcgStep(plain.keyA ^ columnHash));
                    ASSERT_EQ(blend.keyB[i], lcgStep(plain.keyB ^ columnHash));
                    ASSERT_EQ(bitsOf(blend.weight[i]), bitsOf(plain.weight));
                    PixelStream plainA = pixelStream(plain.keyA, columnHash, rowHash);
                    for (const lanes::F32 &draw : draws) ASSERT_EQ(draw[i], nextNoise(plainA));
                }
            }
        }
    }
}

// Squared's product from the values' numerators, on many streams: the same
// bits as the plain product, but +0 where that is -0 (a factor 0, the other
// negative), which the kernels absorb (see lanes::squaredNoise). More products
// than one table of steps holds, so that each stream moves its origin on.
LANES_TEST(SquaredNoiseMatchesThePlainProduct) {
    int negativeZeros = 0;
    for (uint32_t group = 0; group < 8192; ++group) {
        lanes::U32 origins;
        for (int i = 0; i < lanes::kLanes; ++i) {
            origins[i] = (group * lanes::kLanes + static_cast<uint32_t>(i)) * 0x9E3779B9u;
        }
        lanes::StreamLanes stream{origins, 0};
        PixelStream plain[lanes::kLanes];
        for (int i = 0; i < lanes::kLanes; ++i) plain[i] = PixelStream{origins[i]};
        for (int draw = 0; draw < lanes::kMaxStreamSteps + 2; ++draw) {
            // The lanes give the product times 2^28 (exact either way).
            const lanes::F32 grouped = lanes::squaredNoise(stream) * 0x1p-28f;
            for (int i = 0; i < lanes::kLanes; ++i) {
                const float expected = squaredNoise(plain[i]);
                if (bitsOf(expected) == 0x80000000u) {
                    ++negativeZeros;
                    ASSERT_EQ(bitsOf(grouped[i]), 0u) << std::hex << origins[i];
                } else {
                    ASSERT_EQ(bitsOf(grouped[i]), bitsOf(expected)) << std::hex << origins[i];
                }
            }
        }
    }
    EXPECT_GT(negativeZeros, 0);  // the case the kernels rely on absorbing was drawn
}

template <class Draw>
void expectSameTimeNoise(float hueAmount, float lightnessAmount, float saturationAmount) {
    NoiseContext context = timeZeroContext(hueAmount, lightnessAmount, saturationAmount);
    context.phaseFraction = 0.45f;
    for (int32_t y = 0; y < 8; ++y) {
        const uint32_t rowHash = layerHash(y, 0);
        for (int32_t x = 0; x < 64; x += lanes::kLanes) {
            lanes::HlsLanes colour;
            for (int i = 0; i < lanes::kLanes; ++i) {
                colour.hue[i] = static_cast<float>((x + i) * 5 + y);
                colour.lightness[i] = static_cast<float>(i) / 7.0f;
                colour.saturation[i] = static_cast<float>(y) / 7.0f;
            }
            const lanes::U32 columns = lanes::columnHashes(x, 0);
            const lanes::TimeNoiseLanes timeNoise =
                lanes::timeNoiseLanes(context, Draw::kGroupAmountScale);
            const lanes::HlsLanes grouped = lanes::addTimeNoise<Draw>(
                colour, lanes::timeColumnLanes(columns, timeNoise), rowHash, timeNoise);
            for (int i = 0; i < lanes::kLanes; ++i) {
                const HlsColor plain = addTimeNoise<Draw>(
                    HlsColor{colour.hue[i], colour.lightness[i], colour.saturation[i]}, columns[i],
                    rowHash, context);
                ASSERT_EQ(bitsOf(grouped.hue[i]), bitsOf(plain.hue));
                ASSERT_EQ(bitsOf(grouped.lightness[i]), bitsOf(plain.lightness));
                ASSERT_EQ(bitsOf(grouped.saturation[i]), bitsOf(plain.saturation));
            }
        }
    }
}

LANES_TEST(TimeNoiseMatchesThePlainNoise) {
    expectSameTimeNoise<UniformDraw>(90.0f, 0.3f, 0.5f);
    expectSameTimeNoise<SquaredDraw>(90.0f, 0.3f, 0.5f);
    expectSameTimeNoise<UniformDraw>(360.0f, 1.0f, 1.0f);
    expectSameTimeNoise<SquaredDraw>(0.1f, 3.0f, 0.0f);
}

LANES_TEST(GrainStepsMatchThePlainSteps) {
    // The grain bytes from streams' numerators (values k 2^-14), the ends of the
    // range and random ones, over weights whose low bits make the blend's sum
    // round (below 2^-14) as well as ordinary ones, subnormal and both ends.
    const int32_t numerators[] = {-16384, -16383, -8192, 0, 1, 4096, 16367, 16383};
    const float weights[] = {0.0f,         -0.0f, 1e-40f, 0x1.234568p-20f, 0x1.fffffep-15f,
                             0x1p-14f,     0.18365478f,    0.5f, 0x1.fffffep-1f, 1.0f};
    CaseRandom random(0x6A41u);
    for (int round = 0; round < 4096; ++round) {
        lanes::NoiseLanes first;
        lanes::NoiseLanes second;
        lanes::F32 weight;
        for (int i = 0; i < lanes::kLanes; ++i) {
            const bool table = round < 64;
            first.numerator[i] = table ? numerators[i] : random.between(-16384, 16383);
            second.numerator[i] =
                table ? numerators[(i + round) % lanes::kLanes] : random.between(-16384, 16383);
            weight[i] = table ? weights[(round / lanes::kLanes + i) % std::size(weights)]
                              : std::ldexp(random.uniform(0.5f, 1.0f), -random.between(0, 40));
        }
        const lanes::I32 bytes = lanes::grainBytes(first, second, weight);
        const lanes::F64 blend = lanes::blendNumerators(first, second, weight);
        for (int i = 0; i < lanes::kLanes; ++i) {
            const float valueA = static_cast<float>(first.numerator[i]) * 0x1p-14f;
            const float valueB = static_cast<float>(second.numerator[i]) * 0x1p-14f;
            // The blend before the byte: the plain double times 2^14 exactly.
            ASSERT_EQ(blend[i], blendKeys(valueA, valueB, weight[i]) * 0x1p14);
            ASSERT_EQ(bytes[i], grainByte(valueA, valueB, weight[i]))
                << first.numerator[i] << " " << second.numerator[i] << " " << weight[i];
        }
    }
}

// The combination's grain on a colour against the plain addGrain, channel by
// channel: random grain words, dither streams from random
// origins, channels at 0 (where a tiny product is not absorbed) and above, and
// amounts that take the dither's scale exactly and that do not (NaN, below
// the normal range), which must then leave it out.
LANES_TEST(GrainOnAColourMatchesThePlainGrain) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float amount;
        bool scaled;
    } amounts[] = {
        {0.0094117648f, true},  {3.3882353f, true},       {0.0f, true},       {-0.0f, true},
        {-2.5f, true},          {3e38f, true},            {std::numeric_limits<float>::infinity(), true},
        {0x1p-112f, true},      {0x1.234568p-120f, false}, {1e-45f, false},   {kNaN, false},
    };
    CaseRandom random(0x6A42u);
    for (const auto &a : amounts) {
        SCOPED_TRACE(testing::Message() << "amount " << a.amount);
        // One channel at a time takes the amount under test, the others an ordinary one.
        for (int pick = 0; pick < 3; ++pick) {
            const float ordinary = 0.0094117648f;
            NoiseContext context = timeZeroContext(pick == 0 ? a.amount : ordinary,
                                                   pick == 1 ? a.amount : ordinary,
                                                   pick == 2 ? a.amount : ordinary);
            const bool scaled = lanes::grainAmountsScaled(context);
            ASSERT_EQ(scaled, a.scaled);
            const lanes::GrainAmounts grainAmounts = lanes::grainAmounts(context, scaled);
            for (int round = 0; round < 64; ++round) {
                lanes::U32 grainWords;
                lanes::U32 origins;
                lanes::HlsLanes colour;
                for (int i = 0; i < lanes::kLanes; ++i) {
                    grainWords[i] = random.next();
                    origins[i] = random.next();
                    const bool zero = i % 2 == 0;
                    colour.hue[i] = zero ? 0.0f : random.uniform(0.0f, 360.0f);
                    colour.lightness[i] = zero ? 0.0f : random.uniform(0.0f, 1.0f);
                    colour.saturation[i] = zero ? 0.0f : random.uniform(0.0f, 1.0f);
                }
                const lanes::StreamLanes dither{origins, 1};
                const lanes::HlsLanes grouped =
                    scaled ? lanes::addGrains<true>(colour, grainWords, dither, grainAmounts)
                           : lanes::addGrains<false>(colour, grainWords, dither, grainAmounts);
                for (int i = 0; i < lanes::kLanes; ++i) {
                    // The plain stream's state is the origin one step on (columnStream).
                    PixelStream plain{lcgStep(origins[i])};
                    const auto grain = [&](int channel) {
                        return static_cast<uint8_t>(grainWords[i] >> (8 * channel));
                    };
                    const float hue = addGrain(colour.hue[i], grain(kRed), nextNoise(plain),
                                               context.hueAmount);
                    const float lightness = addGrain(colour.lightness[i], grain(kGreen),
                                                     nextNoise(plain), context.lightnessAmount);
                    const float saturation = addGrain(colour.saturation[i], grain(kBlue),
                                                      nextNoise(plain), context.saturationAmount);
                    ASSERT_EQ(bitsOf(grouped.hue[i]), bitsOf(hue)) << "lane " << i;
                    ASSERT_EQ(bitsOf(grouped.lightness[i]), bitsOf(lightness)) << "lane " << i;
                    ASSERT_EQ(bitsOf(grouped.saturation[i]), bitsOf(saturation)) << "lane " << i;
                }
            }
        }
    }
}

#endif  // VOZEZUVA_PIXEL_LANES

}  // namespace
}  // namespace vozezuva::render
