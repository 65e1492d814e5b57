// One frame rendered in bands through the module and the stand-in host gives
// exactly the bytes of one render command: every noise kind, both variants,
// every band count (more bands than rows included) on one thread and on fewer
// threads than bands, odd sizes, downsample factors, origins, row padding and
// Grain sizes whose smoothing reaches across several bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "standin/band_render.h"

namespace vozezuva::e2e {
namespace {

using standin::BandSplit;
using standin::renderInBands;

struct BandCase {
    const char *name;
    int32_t noiseType;
    bool fixedPoint;
    int32_t width;
    int32_t height;
    int32_t rowPadding = 0;
    HostRatio downsample{1, 1};  // both axes
    int32_t originX = 0;
    int32_t originY = 0;
    double grainSize = 1.0;
    int32_t frame = 5;
    int32_t layerHeight = 0;  // 0: from the image
    int32_t layerWidth = 0;   // 0: from the image
};

void PrintTo(const BandCase &c, std::ostream *os) { *os << c.name; }

constexpr int32_t kMinOrigin = std::numeric_limits<int32_t>::min();

const BandCase kCases[] = {
    {"Uniform_Float", 1, false, 37, 23, 0, {1, 1}, 3, -5},
    {"Uniform_Fixed", 1, true, 37, 23, 0, {1, 1}, 3, -5},
    {"Squared_Float", 2, false, 37, 23, 0, {1, 1}, -7, 11},
    {"Squared_Fixed", 2, true, 37, 23, 0, {1, 1}, -7, 11},
    {"Grain_Float", 3, false, 37, 23, 0, {1, 1}, 2, 9},
    {"Grain_Fixed", 3, true, 37, 23, 0, {1, 1}, 2, 9},
    {"Bilinear3_Float", 4, false, 37, 23, 0, {1, 1}, 1, 4},
    {"Bilinear3_Fixed", 4, true, 37, 23, 0, {1, 1}, 1, 4},
    {"Smoothstep3_Float", 5, false, 37, 23, 0, {1, 1}, 0, -3},
    {"Smoothstep3_Fixed", 5, true, 37, 23, 0, {1, 1}, 0, -3},
    {"BSpline3_Float", 6, false, 37, 23, 0, {1, 1}, -2, 6},
    {"BSpline3_Fixed", 6, true, 37, 23, 0, {1, 1}, -2, 6},
    {"BSpline2_Float", 7, false, 37, 23, 0, {1, 1}, 5, 5},
    {"BSpline2_Fixed", 7, true, 37, 23, 0, {1, 1}, 5, 5},
    // Smoothing wider than a band: the support of Grain Size 4 is 12 rows.
    {"Grain_Size4_SupportAcrossBands", 3, false, 19, 31, 0, {1, 1}, 0, 0, 4.0},
    {"Grain_Size20_SupportBeyondFrame", 3, true, 9, 17, 0, {1, 1}, 1, 1, 20.0},
    {"Grain_Size0_NoSmoothing", 3, false, 21, 13, 0, {1, 1}, 0, 0, 0.0},
    // Downsampling changes the grain radius and the smooth noise's layer centre.
    {"Grain_HalfResolution", 3, false, 25, 19, 0, {1, 2}, 3, 2, 6.0},
    {"Grain_ThirdResolution", 3, true, 25, 19, 0, {1, 3}, 0, 7, 9.0},
    {"Uniform_HalfResolution", 1, false, 25, 19, 0, {1, 2}, 4, 4},
    {"Bilinear3_HalfResolution", 4, false, 25, 19, 0, {1, 2}, 3, -8},
    {"BSpline3_ThreeFifths", 6, true, 25, 19, 0, {3, 5}, 0, 0},
    // Row padding the render must leave alone.
    {"Uniform_Padded", 1, true, 13, 11, 12, {1, 1}, 1, 2},
    {"Grain_Padded", 3, false, 13, 11, 8, {1, 1}, 1, 2, 2.0},
    {"Smoothstep3_Padded", 5, false, 13, 11, 4, {1, 1}, 1, 2},
    // Origins whose band offsets wrap around 32 bits.
    {"Squared_OriginWraps", 2, false, 17, 15, 0, {1, 1}, kMinOrigin, kMinOrigin + 3},
    {"Grain_OriginWraps", 3, true, 17, 15, 0, {1, 1}, kMinOrigin + 1, kMinOrigin + 5, 2.0},
    {"BSpline2_OriginWraps", 7, false, 17, 15, 0, {1, 1}, 0, kMinOrigin + 2},
    // Odd shapes: one column, two rows, one row (a single command).
    {"Grain_OneColumn", 3, false, 1, 29, 0, {1, 1}, 0, 0, 2.0},
    {"Uniform_TwoRows", 1, false, 33, 2, 0, {1, 1}, 0, 0},
    {"Grain_OneRow", 3, true, 33, 1, 0, {1, 1}, 0, 0},
    // The image reaches below the layer at the current resolution: one command.
    {"Bilinear3_ImageTallerThanLayer", 4, false, 21, 17, 0, {1, 1}, 0, 0, 1.0, 5, 9},
    {"Uniform_ImageTallerThanLayer", 1, true, 21, 17, 0, {1, 1}, 0, 0, 1.0, 5, 9},
    // The image reaches right of the layer: the smooth kinds leave the columns
    // beyond it alone, Grain's generation and smoothing still cover them.
    {"Grain_ImageWiderThanLayer", 3, false, 23, 17, 0, {1, 1}, 0, 0, 2.0, 5, 0, 15},
    {"Bilinear3_ImageWiderThanLayer", 4, true, 23, 17, 0, {1, 1}, 2, 1, 1.0, 5, 0, 15},
    // Another frame, another phase and time keys.
    {"Grain_Frame40", 3, false, 23, 20, 0, {1, 1}, 6, 1, 3.0, 40},
    // Bands tall enough for their halo rows to be written over their
    // neighbours' rows in the frame and put back: odd heights, padding.
    {"Grain_TallBandsInPlace", 3, false, 11, 97, 0, {1, 1}, -4, 2, 1.0},
    {"Grain_TallBandsInPlacePadded", 3, true, 7, 83, 4, {1, 1}, 3, -9, 2.0},
};

class BandsMatchOneCommand : public ::testing::TestWithParam<BandCase> {
protected:
    ReadyEffect effect{GetParam().fixedPoint, standin::HostOptions{}};

    void SetUp() override {
        const BandCase &c = GetParam();
        effect.fx.params().setConstant(kNoise, c.noiseType);
        effect.setStrengths(45.0, 35.0, 55.0);
        effect.fx.params().setConstant(kGrainSize, c.grainSize * 65536.0);
    }

    RenderRequest request() const {
        const BandCase &c = GetParam();
        RenderRequest r = frameRequest(c.frame);
        r.downsampleX = c.downsample;
        r.downsampleY = c.downsample;
        r.originX = c.originX;
        r.originY = c.originY;
        r.layerHeight = c.layerHeight;
        r.layerWidth = c.layerWidth;
        return r;
    }

    // An output whose every byte, padding included, starts as 0xA5: bytes a
    // render leaves alone must stay so in both renders.
    Image blankOutput() const {
        Image output(GetParam().width, GetParam().height, GetParam().rowPadding);
        std::fill(output.bytes.begin(), output.bytes.end(), uint8_t{0xA5});
        return output;
    }

    // split.bands 0: one render command; -1: the split renderInBands picks for
    // split.threads.
    Image render(BandSplit split) {
        const BandCase &c = GetParam();
        Image input = patternInput(c.width, c.height);
        if (c.rowPadding != 0) {
            Image padded(c.width, c.height, c.rowPadding);
            for (int32_t y = 0; y < c.height; ++y)
                std::copy_n(input.pixel(0, y), c.width * 4, padded.pixel(0, y));
            input = padded;
        }
        Image output = blankOutput();
        const standin::CommandResult result =
            split.bands == 0    ? effect.fx.render(request(), input, output)
            : split.bands == -1 ? renderInBands(effect.fx, request(), input, output, split.threads)
                                : renderInBands(effect.fx, request(), input, output, split);
        EXPECT_EQ(result.code, 0) << split.bands << " bands on " << split.threads << " threads";
        return output;
    }

    void expectSame(const Image &banded, const Image &single, const std::string &what) {
        if (banded.bytes != single.bytes) {
            ADD_FAILURE() << what << " differ: "
                          << writeImage(banded, std::string("bands_") + GetParam().name) << " vs "
                          << writeImage(single, std::string("single_") + GetParam().name);
        }
    }
};

TEST_P(BandsMatchOneCommand, ForEveryBandCount) {
    // Bands first on the fresh instance, which has seen no smoothing yet: Grain
    // bands then start without halo rows and are rendered again with them.
    const Image firstBands = render({4, 4});
    const Image single = render({0, 1});
    EXPECT_EQ(firstBands.bytes, single.bytes) << "4 bands before any single render";
    const int32_t height = GetParam().height;
    for (int32_t bands : {1, 2, 3, 5, 8, height - 1, height, height + 7, 64}) {
        for (int32_t threads : {1, 3, bands}) {
            expectSame(render({bands, threads}), single,
                       std::to_string(bands) + " bands on " + std::to_string(threads) + " threads");
        }
    }
    // Tapered bands, down to a tail of 1 to 12 rows: with 6 and 12, Grain bands
    // in place whose last band is shorter than two halos; sized for halos of 3
    // rows too (grown to the smoothing's row groups, as bandSplit sizes them).
    for (int32_t threads : {1, 3, 7}) {
        for (int32_t tail : {1, 2, 5, 6, 12}) {
            for (int32_t halo : {0, 3}) {
                expectSame(render(standin::taperedSplit(height, threads, tail, halo)), single,
                           "bands tapered to " + std::to_string(tail) + " rows on " +
                               std::to_string(threads) + " threads, halo " + std::to_string(halo));
            }
        }
    }
    // The split renderInBands picks for a thread count.
    for (int32_t threads : {2, 15}) {
        expectSame(render({-1, threads}), single, std::to_string(threads) + " threads");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BandsMatchOneCommand, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A Grain Size that changes from frame to frame: the halo the bands start with
// is the last frame's, too short or too long, and the bytes never change. Six
// bands of 20 rows: the bands render in place up to 10 halo rows (Grain Size 1
// to 3) and in outputs of their own beyond, and a band refused for a short halo
// renders again either way (1 -> 2: in place again; 2 -> 7: its own output).
TEST(BandRender, GrainSizeChangingBetweenFrames) {
    ReadyEffect effect(false, standin::HostOptions{});
    effect.fx.params().setConstant(kNoise, 3);
    effect.setStrengths(50.0, 50.0, 50.0);
    const Image source = patternInput(31, 120);
    for (double size : {1.0, 2.0, 7.0, 2.0, 0.0, 12.0, 1.0, 1.0}) {
        effect.fx.params().setConstant(kGrainSize, size * 65536.0);
        Image input = source;
        Image banded(31, 120);
        Image single(31, 120);
        ASSERT_EQ(renderInBands(effect.fx, frameRequest(3), input, banded, BandSplit{6, 3}).code, 0);
        ASSERT_EQ(effect.fx.render(frameRequest(3), input, single).code, 0);
        EXPECT_EQ(banded.bytes, single.bytes) << "Grain Size " << size;
    }
}

// Frames after a smoothed one start their bands with its halo, whatever they
// render: a band's input view ends at its last row (the rows below are the
// output's alone), and in place only the odd bands put back the rows their halo
// writes over, so every kind must leave the rows it does not own to the bands
// that own them. The image is wider than the layer (the smooth kinds leave the
// columns beyond it alone) and starts as 0xA5 in both renders; zero strengths
// copy the input.
TEST(BandRender, FramesAfterASmoothedOne) {
    struct Frame {
        int32_t noiseType;
        double grainSize;
        double strength;  // every channel, percent
    };
    const Frame frames[] = {
        {3, 1.0, 50.0}, {1, 1.0, 50.0}, {3, 2.0, 40.0}, {4, 1.0, 60.0}, {3, 1.0, 50.0},
        {3, 1.0, 0.0},  {3, 3.0, 30.0}, {7, 1.0, 50.0}, {3, 1.0, 50.0}, {2, 1.0, 70.0},
    };
    constexpr int32_t kWidth = 23;
    constexpr int32_t kHeight = 120;
    for (bool fixedPoint : {false, true}) {
        for (const BandSplit split : {BandSplit{6, 3}, standin::taperedSplit(kHeight, 3, 12)}) {
            ReadyEffect effect(fixedPoint, standin::HostOptions{});
            const Image source = patternInput(kWidth, kHeight);
            RenderRequest request = frameRequest(7);
            request.layerWidth = 17;
            request.originX = -3;
            request.originY = 5;
            for (const Frame &f : frames) {
                effect.fx.params().setConstant(kNoise, f.noiseType);
                effect.fx.params().setConstant(kGrainSize, f.grainSize * 65536.0);
                effect.setStrengths(f.strength, f.strength, f.strength);
                Image input = source;
                Image banded(kWidth, kHeight);
                Image single(kWidth, kHeight);
                std::fill(banded.bytes.begin(), banded.bytes.end(), uint8_t{0xA5});
                single.bytes = banded.bytes;
                ASSERT_EQ(renderInBands(effect.fx, request, input, banded, split).code, 0);
                ASSERT_EQ(effect.fx.render(request, input, single).code, 0);
                EXPECT_EQ(banded.bytes, single.bytes)
                    << (fixedPoint ? "fixed" : "float") << ", " << split.bands << " bands, kind "
                    << f.noiseType << ", Grain Size " << f.grainSize << ", strength " << f.strength;
            }
        }
    }
}

// The halo the next frame's bands start with is what the latest render needed:
// none once the frames no longer smooth.
TEST(BandRender, FirstHaloFollowsTheLatestRender) {
    ReadyEffect effect(false, standin::HostOptions{});
    effect.setStrengths(50.0, 50.0, 50.0);
    effect.fx.params().setConstant(kGrainSize, 4.0 * 65536.0);
    Image input = patternInput(8, 8);
    Image output(8, 8);
    for (auto [noiseType, support] : {std::pair{3, 12}, std::pair{1, 0}, std::pair{3, 12},
                                      std::pair{6, 0}}) {
        effect.fx.params().setConstant(kNoise, noiseType);
        ASSERT_EQ(renderInBands(effect.fx, frameRequest(0), input, output, 3).code, 0);
        EXPECT_EQ(effect.fx.lastSmoothingSupport(), support) << "NoiseType " << noiseType;
    }
}

// A band that fails fails the frame with its code, and the output holds what
// one failing command leaves (the unsmoothed grain).
TEST(BandRender, AFailingBandFailsTheFrame) {
    standin::HostOptions options;
    options.faults.smoothingError = 7;
    ReadyEffect effect(true, options);
    effect.fx.params().setConstant(kNoise, 3);
    effect.setStrengths(50.0, 50.0, 50.0);
    Image input = patternInput(20, 30);
    Image banded(20, 30);
    Image single(20, 30);
    EXPECT_EQ(renderInBands(effect.fx, frameRequest(2), input, banded, BandSplit{10, 4}).code, 7);
    EXPECT_EQ(effect.fx.render(frameRequest(2), input, single).code, 7);
    EXPECT_EQ(banded.bytes, single.bytes);
}

// Tapered bands, down to a tail that is larger for smoothed frames; smoothed
// frames whose taper gives fewer than two bands a thread get one equal band a
// thread. Never fewer bands than threads while there are rows for them.
TEST(BandRender, SplitForThreads) {
    struct SplitCase {
        int32_t width, height;
        int threads;
        int32_t support;
        int32_t bands;
        int32_t tailRows;
    };
    // Tapered to max(8 rows, 131072 pixels, 12 x support rows) when smoothed
    // (each band grown to a multiple of 4 rows with its halos), else to max(8
    // rows, 65536 pixels), at most height / threads rows; the counts follow the
    // taper rule, worked out apart from the code (a short script).
    const SplitCase cases[] = {
        {3840, 2160, 15, 3, 48, 36}, // Grain Size 1: 73, 70, 70, 66, ... 38, 38, 39 rows
        {3840, 2160, 15, 4, 42, 48}, // a support of 4: 72, 72, 68, 68, ... 48, 48, 24
        {1920, 1080, 15, 3, 15, 0},  // 69-row tail: 16 bands (69, ... 69, 45), one equal a thread
        {3840, 2160, 4, 3, 23, 36},  // 273, 238, 210, ... 38, 13
        {3840, 2160, 15, 60, 15, 0}, // a halo larger than a thread's rows: still one a thread
        {3840, 2160, 15, 0, 71, 18}, // 72, 70, 68, ... 18, 18, 7 rows
        {3840, 2160, 2, 0, 16, 18},  // 540, 405, 304, ... 18, 13
        {1920, 1080, 15, 0, 31, 35}, // 36, 35, ... 35, 29
        {1920, 1080, 4, 0, 18, 35},  // 135, 119, 104, ... 35
        {37, 23, 2, 0, 3, 11},       // a tail of 23 / 2 rows: 11, 11, 1
        {100, 5, 8, 0, 5, 1},        // fewer rows than threads: one band a row
        {3840, 2160, 1, 0, 1, 0},    // one thread: one command
        {3840, 1, 15, 0, 1, 0},      // one row
    };
    for (const SplitCase &c : cases) {
        const BandSplit split = standin::bandSplit(c.width, c.height, c.threads, c.support);
        EXPECT_EQ(split.bands, c.bands) << c.width << " x " << c.height << " on " << c.threads;
        EXPECT_EQ(split.threads, c.bands > 1 ? c.threads : 1);
        EXPECT_EQ(split.tailRows, c.tailRows) << c.width << " x " << c.height << " on " << c.threads;
        EXPECT_EQ(standin::splitRows(c.height, split).size(), static_cast<std::size_t>(c.bands));
    }
}

// Tapered bands cover the frame in order, each 1 / (2 x threads) of the rows
// left (rounded up) or the tail, whichever is more; only the last may be smaller.
// With halo rows, each band but the last is then grown until its rows and its
// halos (none above the first) are a multiple of 4, and takes a remainder of
// fewer than 4 rows with it. Asked for more bands than that, the split gives
// that many equal ones.
TEST(BandRender, TaperedBandsShrinkToTheTail) {
    struct TaperCase {
        int32_t height;
        int threads;
        int32_t tailRows;
        int32_t bands;  // as a caller may raise it; 0: as taperedSplit counts
        std::vector<int32_t> sizes;
        int32_t haloRows = 0;
    };
    const TaperCase cases[] = {
        {40, 2, 3, 0, {10, 8, 6, 4, 3, 3, 3, 3}},
        {40, 1, 7, 0, {20, 10, 7, 3}},
        {10, 3, 1, 0, {2, 2, 1, 1, 1, 1, 1, 1}},
        {5, 4, 9, 0, {5}},
        {40, 2, 3, 8, {10, 8, 6, 4, 3, 3, 3, 3}},
        {40, 2, 3, 9, {4, 4, 5, 4, 5, 4, 5, 4, 5}},
        {40, 2, 3, 0, {11, 10, 6, 6, 7}, 1},     // 11 + 1, 1 + 10 + 1, ...; 7 left
        {40, 2, 3, 0, {10, 8, 8, 4, 4, 6}, 2},   // 10 + 2, 2 + 8 + 2, ...; 4 + 2 left
        {17, 2, 2, 0, {5, 6, 2, 4}, 3},          // 5 + 3, 3 + 6 + 3, 3 + 2 + 3, the 4 left
        {40, 2, 3, 9, {4, 4, 5, 4, 5, 4, 5, 4, 5}, 2},  // raised: equal bands as they are
    };
    for (const TaperCase &c : cases) {
        if (c.bands == 0) {
            const BandSplit split = standin::taperedSplit(c.height, c.threads, c.tailRows, c.haloRows);
            EXPECT_EQ(split.bands, static_cast<int32_t>(c.sizes.size())) << c.height << " rows";
        }
        std::vector<int32_t> sizes;
        int32_t next = 0;
        for (const standin::BandRows &rows :
             standin::splitRows(c.height, BandSplit{c.bands, c.threads, c.tailRows, c.haloRows})) {
            EXPECT_EQ(rows.first, next);
            sizes.push_back(rows.end - rows.first);
            next = rows.end;
        }
        EXPECT_EQ(sizes, c.sizes) << c.height << " rows on " << c.threads << " threads";
    }
}

TEST(BandRender, BandRowsCoverTheFrameInOrder) {
    for (int32_t height : {1, 2, 7, 2160}) {
        for (int32_t count : {1, 2, 3, 15, 16}) {
            if (count > height) continue;
            int32_t next = 0;
            for (int32_t i = 0; i < count; ++i) {
                const standin::BandRows rows = standin::bandRows(height, count, i);
                EXPECT_EQ(rows.first, next);
                const int32_t size = rows.end - rows.first;
                EXPECT_TRUE(size == height / count || size == height / count + 1);
                next = rows.end;
            }
            EXPECT_EQ(next, height);
        }
    }
}

}  // namespace
}  // namespace vozezuva::e2e
