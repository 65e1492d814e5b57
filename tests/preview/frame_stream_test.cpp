// A frame's bytes made as its bands finish: whatever order the bands finish in
// and however their rows fall under the rows of a reduction, the bytes come
// out in order, each row only once all frame rows under it are final, and in
// the end they are canvasBytes of the finished frame (canvas_bytes.h, tested
// against plain references in frame_view_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "cli/preview/canvas_bytes.h"
#include "cli/preview/frame_stream.h"

namespace vozezuva::cli::preview {
namespace {

std::shared_ptr<const standin::Image> randomFrame(int32_t width, int32_t height, uint32_t seed) {
    auto image = std::make_shared<standin::Image>(width, height, 8);  // padded rows
    std::mt19937 random(seed);
    for (uint8_t &byte : image->bytes) byte = static_cast<uint8_t>(random());
    return image;
}

TEST(FrameStream, MakesEachRowOnceTheFrameRowsUnderItAreFinal) {
    const auto frame = randomFrame(300, 211, 3);
    // Bands of the whole frame, as the band renderer splits it: one-row bands
    // and bands that end inside a reduced row.
    const std::vector<std::pair<int32_t, int32_t>> bands = {
        {0, 13}, {13, 14}, {14, 60}, {60, 61}, {61, 120}, {120, 200}, {200, 211}};
    const std::vector<int> order = {6, 2, 0, 4, 1, 5, 3};  // the last band first
    const struct {
        const char *what;
        FrameView view;
    } cases[] = {
        {"exact, off the origin", {5, 9, 277, 190, 277, 190}},
        {"reduced both ways", {0, 0, 300, 211, 123, 77}},
        {"reduced down only, off the origin", {7, 3, 290, 205, 290, 61}},
        {"to one row", {0, 0, 300, 211, 40, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CanvasBytes expected = canvasBytes(*frame, c.view);
        FrameStream stream(frame, c.view);
        ASSERT_EQ(stream.size(), expected.size);
        std::size_t ready = 0;
        for (const int band : order) {
            stream.rowsFinal(bands[band].first, bands[band].second);
            const FrameStream::Progress progress = stream.progress();
            EXPECT_FALSE(progress.ended);
            EXPECT_GE(progress.ready, ready);  // never taken back
            ready = progress.ready;
            // What is ready is made, and made right.
            EXPECT_TRUE(std::equal(stream.data(), stream.data() + ready, expected.data.get()));
        }
        EXPECT_EQ(ready, expected.size);
        stream.finish(2.5);
        EXPECT_TRUE(stream.waitBeyond(ready).ended);
        EXPECT_EQ(stream.error(), "");
        EXPECT_EQ(stream.renderMilliseconds(), 2.5);
        EXPECT_TRUE(std::equal(stream.data(), stream.data() + stream.size(), expected.data.get()));
    }
}

TEST(FrameStream, RowsNoBandReportedAreMadeAtTheEndAndAFailureEndsIt) {
    const auto frame = randomFrame(64, 48, 5);
    const FrameView view{0, 0, 64, 48, 30, 20};
    FrameStream quiet(frame, view);
    quiet.rowsFinal(0, 10);
    quiet.finish(1.0);
    EXPECT_EQ(quiet.progress().ready, quiet.size());
    const CanvasBytes expected = canvasBytes(*frame, view);
    EXPECT_TRUE(std::equal(quiet.data(), quiet.data() + quiet.size(), expected.data.get()));

    FrameStream failed(frame, view);
    failed.rowsFinal(0, 24);
    failed.fail("frame 3: the plug-in failed with error code 7");
    const FrameStream::Progress progress = failed.waitBeyond(failed.size());
    EXPECT_TRUE(progress.ended);
    EXPECT_LT(progress.ready, failed.size());
    EXPECT_EQ(failed.error(), "frame 3: the plug-in failed with error code 7");
}

// Packed rows: every pixel's red, green and blue of the canvas bytes, then the
// alpha of the columns where the plate has alpha, then zeros to four bytes; a
// frame with alpha outside those columns says so.
TEST(FrameStream, PackedRowsCarryTheAlphaOfTheColumnsWithAlpha) {
    auto frame = std::make_shared<standin::Image>(*randomFrame(300, 211, 9));
    for (int32_t y = 0; y < frame->height; ++y) {
        for (int32_t x = 0; x < frame->width; ++x) {
            if (x < 250 || x >= 280) frame->pixel(x, y)[0] = 255;  // alpha only in columns 250 to 279
        }
    }
    const AlphaColumns plate = alphaColumnsOf(*frame);
    EXPECT_EQ(plate.first, 250);
    EXPECT_EQ(plate.end, 280);
    const struct {
        FrameView view;
        AlphaColumns expected;  // worked out by hand
    } cases[] = {
        // Region columns 245 to 274 of 277.
        {{5, 9, 277, 190, 277, 190}, {245, 275}},
        // 300 shown as 123: out column i covers region columns [i 300 / 123,
        // (i + 1) 300 / 123), so column 250 lies under out column 250 * 123 /
        // 300 = 102.5 -> 102, and column 279 (ending at 280) under out columns
        // up to 280 * 123 / 300 = 114.8, the last 114.
        {{0, 0, 300, 211, 123, 77}, {102, 115}},
        // No column with alpha in the region.
        {{0, 0, 200, 100, 200, 100}, {0, 0}},
        // The columns with alpha at the region's right edge, then at its left.
        {{0, 0, 280, 211, 280, 211}, {250, 280}},
        {{250, 3, 50, 200, 50, 200}, {0, 30}},
    };
    for (const auto &c : cases) {
        const AlphaColumns columns = alphaColumnsIn(plate, c.view);
        EXPECT_EQ(columns.first, c.expected.first);
        EXPECT_EQ(columns.end, c.expected.end);
        const CanvasBytes four = canvasBytes(*frame, c.view);
        FrameStream stream(frame, c.view, columns);
        stream.rowsFinal(100, 211);
        stream.rowsFinal(0, 100);
        stream.finish(1.0);
        EXPECT_FALSE(stream.alphaLost());
        const auto width = static_cast<std::size_t>(c.view.outWidth);
        const std::size_t alphas = static_cast<std::size_t>(columns.end - columns.first);
        const std::size_t rowBytes = (width * 3 + alphas + 3) / 4 * 4;
        ASSERT_EQ(stream.size(), rowBytes * static_cast<std::size_t>(c.view.outHeight));
        std::size_t mismatches = 0;
        for (std::size_t y = 0; y < static_cast<std::size_t>(c.view.outHeight); ++y) {
            const uint8_t *packed = stream.data() + y * rowBytes;
            const uint8_t *canvas = four.data.get() + y * width * 4;
            for (std::size_t x = 0; x < width; ++x) {
                for (std::size_t k = 0; k < 3; ++k) mismatches += packed[x * 3 + k] != canvas[x * 4 + k];
                const bool sent = x >= static_cast<std::size_t>(columns.first) && x < static_cast<std::size_t>(columns.end);
                mismatches += sent ? packed[width * 3 + x - static_cast<std::size_t>(columns.first)] != canvas[x * 4 + 3]
                                   : canvas[x * 4 + 3] != 255;
            }
            for (std::size_t k = width * 3 + alphas; k < rowBytes; ++k) mismatches += packed[k] != 0;
        }
        EXPECT_EQ(mismatches, 0U);
    }
    // Alpha outside the columns sent.
    FrameStream stream(frame, {0, 0, 300, 211, 300, 211}, AlphaColumns{0, 250});
    stream.finish(1.0);
    EXPECT_TRUE(stream.alphaLost());
    EXPECT_EQ(stream.error(), "");
}

}  // namespace
}  // namespace vozezuva::cli::preview
