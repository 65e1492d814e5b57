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

// Without alpha: each pixel's red, green and blue of the four-channel bytes,
// exact or reduced; a frame that is not opaque after all says so.
TEST(FrameStream, ThreeChannelsAreTheCanvasBytesWithoutAlpha) {
    auto opaque = std::make_shared<standin::Image>(*randomFrame(300, 211, 9));
    for (int32_t y = 0; y < opaque->height; ++y) {
        for (int32_t x = 0; x < opaque->width; ++x) opaque->pixel(x, y)[0] = 255;
    }
    for (const FrameView &view : {FrameView{5, 9, 277, 190, 277, 190}, FrameView{0, 0, 300, 211, 123, 77}}) {
        const CanvasBytes four = canvasBytes(*opaque, view);
        FrameStream stream(opaque, view, kOpaqueChannels);
        ASSERT_EQ(stream.size() * 4, four.size * 3);
        stream.rowsFinal(100, 211);
        stream.rowsFinal(0, 100);
        stream.finish(1.0);
        EXPECT_FALSE(stream.alphaLost());
        std::size_t mismatches = 0;
        for (std::size_t pixel = 0; pixel < four.size / 4; ++pixel) {
            for (std::size_t c = 0; c < 3; ++c) mismatches += stream.data()[pixel * 3 + c] != four.data[pixel * 4 + c];
            EXPECT_EQ(four.data[pixel * 4 + 3], 255);
        }
        EXPECT_EQ(mismatches, 0U);
    }
    opaque->pixel(150, 200)[0] = 0;
    for (const FrameView &view : {FrameView{0, 0, 300, 211, 300, 211}, FrameView{0, 0, 300, 211, 123, 77}}) {
        FrameStream stream(opaque, view, kOpaqueChannels);
        stream.finish(1.0);
        EXPECT_TRUE(stream.alphaLost());
        EXPECT_EQ(stream.error(), "");
    }
}

}  // namespace
}  // namespace vozezuva::cli::preview
