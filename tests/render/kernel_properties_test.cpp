// Whole-image properties every per-pixel kernel keeps: alpha, position-only
// noise, the rectangle it writes, and defined bytes for any strength.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "render/kernels.h"
#include "test_image.h"
#include "time_zero_context.h"

namespace vozezuva::render {
namespace {

using Kernel = int32_t (*)(const NoiseContext &, const ImageView &, const ImageView &);

// Grain as the driver runs it, with a smoothing that leaves the grain as it is.
int32_t grainWithoutSmoothing(const NoiseContext &context, const ImageView &input,
                              const ImageView &output) {
    // The output carries the grain from one pass to the next. A nonzero code from generation is
    // returned at once, so combining does not run on grain that may be incomplete.
    const int32_t code = generateGrain(context, input, output);
    return code != 0 ? code : combineGrain(context, input, output);
}

struct KernelCase {
    const char *name;
    Kernel kernel;
    float hueAmount, lightnessAmount, saturationAmount;
};

void PrintTo(const KernelCase &c, std::ostream *os) { *os << c.name; }

// Grain takes much smaller amounts because they multiply byte steps of up to 127: 2 degrees of hue
// can become about 254, and 0.006 of lightness about 0.76.
const KernelCase kKernels[] = {
    {"Uniform", renderUniformNoise, 90.0f, 0.3f, 0.5f},
    {"Squared", renderSquaredNoise, 90.0f, 0.3f, 0.5f},
    {"Grain", grainWithoutSmoothing, 2.0f, 0.006f, 0.009f},
};

// Runs each property once per row of kKernels. The helpers give every test the same row's amounts
// and kernel, so a new kernel joins all these tests by adding a row.
class KernelProperties : public testing::TestWithParam<KernelCase> {
protected:
    NoiseContext context(float phaseFraction = 0.3f) const {
        const KernelCase &c = GetParam();
        NoiseContext result = timeZeroContext(c.hueAmount, c.lightnessAmount, c.saturationAmount);
        // Four consecutive multiples, away from time zero, so the properties are tested on a frame
        // whose keys are all nonzero.
        result.timeKeys = {13793u * 8, 13793u * 9, 13793u * 10, 13793u * 11};
        result.phaseFraction = phaseFraction;
        return result;
    }
    int32_t run(const NoiseContext &ctx, TestImage &input, TestImage &output) const {
        return GetParam().kernel(ctx, input.view(), output.view());
    }
};

// Renders the same colours twice, once with the pattern's alpha and once opaque. Equal colour
// bytes show that alpha does not weight the noise, and that pixels are not skipped for being
// transparent.
TEST_P(KernelProperties, AlphaPassesThroughAndDoesNotChangeTheColour) {
    TestImage input = patternImage(23, 11);
    TestImage opaqueInput = input;
    for (int32_t y = 0; y < input.height; ++y)
        for (int32_t x = 0; x < input.width; ++x) opaqueInput.pixel(x, y)[kAlpha] = 255;
    TestImage output(23, 11);
    TestImage opaqueOutput(23, 11);
    ASSERT_EQ(run(context(), input, output), 0);
    ASSERT_EQ(run(context(), opaqueInput, opaqueOutput), 0);
    int changed = 0;
    for (int32_t y = 0; y < input.height; ++y) {
        for (int32_t x = 0; x < input.width; ++x) {
            const uint8_t *in = input.pixel(x, y);
            const uint8_t *out = output.pixel(x, y);
            const uint8_t *opaque = opaqueOutput.pixel(x, y);
            ASSERT_EQ(out[kAlpha], in[kAlpha]) << x << "," << y;
            // Transparent pixels are recomputed like any other.
            for (int c = kRed; c <= kBlue; ++c) {
                ASSERT_EQ(out[c], opaque[c]) << x << "," << y;
                changed += out[c] != in[c];
            }
        }
    }
    // There are 23 * 11 = 253 pixels and 759 colour bytes, so more than a third of the bytes have
    // to differ from the input. Without this a kernel that merely copied its input would pass.
    EXPECT_GT(changed, input.width * input.height);  // the noise does change colours
}

// Raising the origin by one moves the noise one pixel along: over a flat input,
// column (row) i + 1 then gets what column (row) i had.
TEST_P(KernelProperties, OriginShiftMovesTheNoiseByOnePixel) {
    TestImage input(17, 9);
    // The input has to be flat, since otherwise neighbouring pixels would differ by their own
    // colours as well as by the noise.
    input.fill(200, 90, 140, 60);
    TestImage base(17, 9);
    TestImage right(17, 9);
    TestImage down(17, 9);
    NoiseContext ctx = context();
    ctx.layer.originX = -4;
    ctx.layer.originY = 6;
    run(ctx, input, base);
    // Origin x goes from -4 to -3, so column x + 1 now hashes x + 1 + 3, the same x + 4 that
    // column x hashed before.
    ctx.layer.originX += 1;
    run(ctx, input, right);
    // Puts x back before y is raised, so the third render differs from the base along one axis
    // only.
    ctx.layer.originX -= 1;
    ctx.layer.originY += 1;
    run(ctx, input, down);
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 17; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The last column and the last row have no neighbour inside the image to compare
                // with.
                if (x + 1 < 17) {
                    ASSERT_EQ(right.pixel(x + 1, y)[c], base.pixel(x, y)[c]) << x << "," << y;
                }
                if (y + 1 < 9) {
                    ASSERT_EQ(down.pixel(x, y + 1)[c], base.pixel(x, y)[c]) << x << "," << y;
                }
            }
        }
    }
    // Noise that ignored the position would turn a flat input into a flat output and satisfy every
    // comparison above, so the shifted image must really differ.
    EXPECT_NE(right.bytes, base.bytes);
}

// A window of the layer, rendered on its own with the matching origin, gives
// exactly the bytes of that window in a whole render: nothing but the layer
// position decides a pixel's noise.
TEST_P(KernelProperties, WindowGivesTheSameBytesAsTheWholeImage) {
    TestImage whole = patternImage(31, 19);
    TestImage wholeOut(31, 19);
    const NoiseContext ctx = context(0.85f);
    run(ctx, whole, wholeOut);
    // The whole image, an inner block, the single bottom right pixel and a strip one row high.
    // Different widths and starting columns would expose noise that depended on where a row begins
    // or on how many pixels it has.
    const struct {
        int32_t left, top, width, height;
    } windows[] = {{0, 0, 31, 19}, {5, 3, 7, 9}, {30, 18, 1, 1}, {11, 0, 20, 1}};
    for (const auto &w : windows) {
        // The padding makes a row longer than its pixels, so a kernel that stepped by width
        // instead of by row bytes would go wrong from the second row on.
        TestImage input(w.width, w.height, /*rowPadding=*/12);
        for (int32_t y = 0; y < w.height; ++y)
            for (int32_t x = 0; x < w.width; ++x)
                for (int c = 0; c < 4; ++c)
                    input.pixel(x, y)[c] = whole.pixel(w.left + x, w.top + y)[c];
        TestImage output(w.width, w.height, /*rowPadding=*/12);
        NoiseContext windowCtx = ctx;
        // For the window starting at column 5 the origin is -5, so its column 0 hashes 0 + 5, as
        // column 5 of the whole image does with origin 0.
        windowCtx.layer.originX = -w.left;  // the hash takes column - origin
        windowCtx.layer.originY = -w.top;
        run(windowCtx, input, output);
        for (int32_t y = 0; y < w.height; ++y)
            for (int32_t x = 0; x < w.width; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(output.pixel(x, y)[c], wholeOut.pixel(w.left + x, w.top + y)[c])
                        << "window " << w.left << "," << w.top << " pixel " << x << "," << y;
    }
}

// Only the views get the empty or negative sizes; the storage behind them stays 4 x 4. A stray
// write within that storage would therefore show up as a changed 0xAB byte, and the kernel still
// has to return 0.
TEST_P(KernelProperties, NothingIsWrittenWithoutRowsOrColumns) {
    const struct { int32_t width, height; } sizes[] = {{0, 4}, {4, 0}, {-3, 4}, {4, -3}, {0, 0}};
    for (const auto &s : sizes) {
        TestImage storage(4, 4, 0, 0xAB);
        const TestImage before = storage;
        ImageView input = storage.view();
        input.width = s.width;
        input.height = s.height;
        TestImage outputStorage(4, 4, 0, 0xAB);
        ImageView output = outputStorage.view();
        output.width = s.width;
        output.height = s.height;
        EXPECT_EQ(GetParam().kernel(context(), input, output), 0);
        EXPECT_EQ(outputStorage.bytes, before.bytes) << s.width << "x" << s.height;
    }
}

// NaN or infinite strengths (a host may store any double) give defined bytes:
// the hue wraps to 0, lightness and saturation clamp, alpha is kept.
TEST_P(KernelProperties, NonFiniteStrengthsStillRender) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float hue, lightness, saturation;
        bool black;  // NaN everywhere: hue 0, lightness 0, saturation 0
    } cases[] = {{kNaN, kNaN, kNaN, true},
                 {kInf, kInf, kInf, false},
                 {-kInf, -kInf, -kInf, false},
                 {kNaN, 0.2f, -kInf, false}};
    for (const auto &c : cases) {
        NoiseContext ctx = context();
        ctx.hueAmount = c.hue;
        ctx.lightnessAmount = c.lightness;
        ctx.saturationAmount = c.saturation;
        TestImage input = patternImage(13, 7);
        TestImage output(13, 7);
        TestImage again(13, 7);
        ASSERT_EQ(run(ctx, input, output), 0);
        // The second run uses its own output image, so bytes that came from undefined conversions
        // or leftover memory could show up as a difference between the two.
        ASSERT_EQ(run(ctx, input, again), 0);
        EXPECT_EQ(output.bytes, again.bytes);
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 13; ++x) {
                const uint8_t *out = output.pixel(x, y);
                ASSERT_EQ(out[kAlpha], input.pixel(x, y)[kAlpha]);
                if (c.black) {
                    ASSERT_EQ(out[kRed] | out[kGreen] | out[kBlue], 0) << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, KernelProperties, testing::ValuesIn(kKernels),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Which rectangle each kernel writes -----------------------------------------

struct Extent {
    int32_t width, height;
};

struct RectangleCase {
    const char *name;
    Extent input, output;
};

void PrintTo(const RectangleCase &c, std::ostream *os) { *os << c.name; }

// The pairs vary which image is larger on each axis. In Crossed the input is wider but the output
// taller, so the common part, 3 x 2, matches neither image.
const RectangleCase kRectangles[] = {
    {"Same", {6, 4}, {6, 4}},         {"OutputWider", {5, 4}, {9, 4}},
    {"OutputTaller", {6, 3}, {6, 7}}, {"OutputLarger", {3, 2}, {8, 6}},
    {"InputLarger", {9, 7}, {4, 3}},  {"Crossed", {9, 2}, {3, 6}},
};

class OutputRectangle : public testing::TestWithParam<RectangleCase> {};

// Every byte outside the written rectangle (row padding included) still holds
// the fill byte, and every pixel inside it was written.
void expectWrittenExactly(const TestImage &output, Extent written, uint8_t fill) {
    // A failed ASSERT leaves only this helper, not the test that called it, so a caller looping
    // over kernels carries on with the next one.
    for (int32_t y = 0; y < output.height; ++y) {
        for (int64_t i = 0; i < output.rowBytes; ++i) {
            // Padding bytes need no case of their own. In a 9 pixel row they start at byte 36,
            // which gives x = 9, and that is not below any written width.
            const int64_t x = i / 4;
            const bool inside = y < written.height && x < written.width;
            const uint8_t byte = output.bytes[static_cast<size_t>(output.rowBytes * y + i)];
            if (!inside) {
                ASSERT_EQ(byte, fill) << "written outside at byte " << i << " of row " << y;
            }
        }
    }
    for (int32_t y = 0; y < written.height; ++y) {
        for (int32_t x = 0; x < written.width; ++x) {
            const uint8_t *p = output.pixel(x, y);
            // All four bytes must equal the fill to count as unwritten, since a rendered channel
            // may happen to have that value by itself.
            ASSERT_FALSE(p[kAlpha] == fill && p[kRed] == fill && p[kGreen] == fill &&
                         p[kBlue] == fill)
                << "not written at " << x << "," << y;
        }
    }
}

// Takes the smaller size on each axis separately, so 9 x 2 and 3 x 6 overlap in 3 x 2.
Extent overlap(Extent a, Extent b) {
    return {a.width < b.width ? a.width : b.width, a.height < b.height ? a.height : b.height};
}

TEST_P(OutputRectangle, UniformAndSquaredStayInsideBothImages) {
    const RectangleCase &c = GetParam();
    for (Kernel kernel : {renderUniformNoise, renderSquaredNoise}) {
        TestImage input = patternImage(c.input.width, c.input.height, 8);
        TestImage output(c.output.width, c.output.height, 8, 0xCD);
        ASSERT_EQ(kernel(timeZeroContext(90.0f, 0.3f, 0.5f), input.view(), output.view()), 0);
        expectWrittenExactly(output, overlap(c.input, c.output), 0xCD);
    }
}

// Generation follows the output's size alone: with a 3 x 2 input and an 8 x 6 output all 48 pixels
// are filled, including those with no input pixel beneath them.
TEST_P(OutputRectangle, GrainGenerationFillsTheWholeOutput) {
    const RectangleCase &c = GetParam();
    TestImage input = patternImage(c.input.width, c.input.height, 8);
    TestImage output(c.output.width, c.output.height, 8, 0xCD);
    ASSERT_EQ(generateGrain(timeZeroContext(), input.view(), output.view()), 0);
    expectWrittenExactly(output, c.output, 0xCD);
}

// No grain is generated first, so the fill byte 0xCD itself serves as the grain, 205 - 127 = 78
// steps above the centre. Pixels beyond the overlap must keep it, which means that grain generated
// there would stay visible in the output.
TEST_P(OutputRectangle, GrainCombineStaysInsideBothImages) {
    const RectangleCase &c = GetParam();
    TestImage input = patternImage(c.input.width, c.input.height, 8);
    TestImage output(c.output.width, c.output.height, 8, 0xCD);
    ASSERT_EQ(combineGrain(timeZeroContext(2.0f, 0.006f, 0.009f), input.view(), output.view()), 0);
    expectWrittenExactly(output, overlap(c.input, c.output), 0xCD);
}

// The row's name becomes the last part of the test name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, OutputRectangle, testing::ValuesIn(kRectangles),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozezuva::render
