// The frame every kernel benchmark renders: one 3840 x 2160 input and output
// image, rows packed, on one thread. Items per second are pixels per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/image_view.h"

namespace vozezuva::bench {

inline constexpr int32_t kWidth = 3840;
inline constexpr int32_t kHeight = 2160;

// The views point into the vectors, so a frame is neither copied nor moved; the
// benchmark fills `input` in place.
struct BenchFrame {
    static constexpr int64_t kRowBytes = int64_t(kWidth) * render::kBytesPerPixel;

    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    render::ImageView inputView;
    render::ImageView outputView;

    BenchFrame()
        : input(static_cast<size_t>(kRowBytes * kHeight)),
          output(input.size()),
          inputView{input.data(), kRowBytes, kWidth, kHeight},
          outputView{output.data(), kRowBytes, kWidth, kHeight} {}
    BenchFrame(const BenchFrame &) = delete;
    BenchFrame &operator=(const BenchFrame &) = delete;
};

inline void reportPixels(benchmark::State &state) {
    state.SetItemsProcessed(int64_t(kWidth) * kHeight * state.iterations());
}

}  // namespace vozezuva::bench
