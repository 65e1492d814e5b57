// The smooth-noise kernel on a UHD frame (3840 x 2160), one benchmark per
// NoiseType 4 to 7, single thread; the lattice is built once, outside the timed
// loop, and buildLattice is measured on its own. The plain one-pixel loop is
// measured beside the eight-pixel groups for two of the kinds.
//
// One core of the AMD EPYC build machine (2.45 GHz, AVX2, shared with other
// builds: load about 15), release build, median of 5, taskset -c 5:
//   Bilinear3Octaves   36.6 Mpix/s (plain loop 8.6), 115 instructions a pixel
//   Smoothstep3Octaves 27.4 Mpix/s, 157 instructions a pixel
//   BSpline3Octaves    23.4 Mpix/s (plain loop 3.1), 276 instructions a pixel;
//                      54.1 (load about 11) and 133 with the row blends kept per strip
//   BSpline2Octaves    34.4 Mpix/s, 186 instructions a pixel; 80.3 and 83 with them
//   buildLattice       34 us
// (instructions: callgrind over the eight-pixel loop, one frame; they do not
// depend on the load, the Mpix/s do: on that shared core single runs of the
// B-spline rows ranged from 21 to 25 and from 29 to 35 Mpix/s.)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/bench_frame.h"
#include "render/kernels.h"
#include "render/noise_context.h"
#include "render/smooth_noise.h"

namespace {

using namespace vozezuva::render;

using vozezuva::bench::BenchFrame;
using vozezuva::bench::kHeight;
using vozezuva::bench::kWidth;
using vozezuva::bench::reportPixels;

// An opaque frame with smooth colour ramps, like footage.
void fillRamps(BenchFrame &frame) {
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t *p = frame.inputView.pixel(x, y);
            p[kAlpha] = 255;
            p[kRed] = static_cast<uint8_t>(x / 16);
            p[kGreen] = static_cast<uint8_t>(y / 9);
            p[kBlue] = static_cast<uint8_t>((x + y) / 24);
        }
}

// The context the driver sets up for a full-strength render at full resolution
// with Grain Size 1 (latticeScale 1/3).
std::unique_ptr<NoiseContext> makeContext() {
    auto context = std::make_unique<NoiseContext>();
    context->hueAmount = 360.0f;
    context->lightnessAmount = 1.0f;
    context->saturationAmount = 1.0f;
    context->latticeScale = static_cast<float>(1.0 / 3.0);
    context->layer = LayerGeometry{0, 0, kWidth, kHeight, Ratio{1, 1}, Ratio{1, 1}};
    buildLattice(0, 0x5A0000u, 24.0f / 90.0f, context->lattice);
    return context;
}

using Kernel = int32_t (*)(const NoiseContext &, int32_t, const ImageView &, const ImageView &);

void runKernel(benchmark::State &state, Kernel kernel, int32_t noiseType) {
    BenchFrame frame;
    fillRamps(frame);
    const auto context = makeContext();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel(*context, noiseType, frame.inputView, frame.outputView));
        benchmark::ClobberMemory();
    }
    reportPixels(state);
}

void BM_SmoothNoise(benchmark::State &state, int32_t noiseType) {
    runKernel(state, renderSmoothNoise, noiseType);
}

void BM_SmoothNoisePlain(benchmark::State &state, int32_t noiseType) {
    runKernel(state, renderSmoothNoisePlain, noiseType);
}

BENCHMARK_CAPTURE(BM_SmoothNoise, Bilinear3Octaves, kBilinear3Octaves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SmoothNoise, Smoothstep3Octaves, kSmoothstep3Octaves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SmoothNoise, BSpline3Octaves, kBSpline3Octaves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SmoothNoise, BSpline2Octaves, kBSpline2Octaves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SmoothNoisePlain, Bilinear3Octaves, kBilinear3Octaves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SmoothNoisePlain, BSpline3Octaves, kBSpline3Octaves)->Unit(benchmark::kMillisecond);

void BM_BuildLattice(benchmark::State &state) {
    auto lattice = std::make_unique<Lattice>();
    uint32_t seed = 0;
    for (auto _ : state) {
        buildLattice(seed, 0x5A0000u, 0.25f, *lattice);
        benchmark::DoNotOptimize(lattice->data());
        benchmark::ClobberMemory();
        seed += 0x5A0000u;
    }
    state.SetItemsProcessed(int64_t(lattice->size()) * state.iterations());
}
BENCHMARK(BM_BuildLattice);

}  // namespace
