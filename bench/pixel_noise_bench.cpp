// One 3840 x 2160 frame through each per-pixel kernel, single-threaded, as the
// render driver calls them. Items per second are pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/bench_frame.h"
#include "render/kernel_reference.h"
#include "render/kernels.h"
#include "render/noise_context.h"
#include "tests/render/time_zero_context.h"

namespace vozezuva::render {
namespace {

using bench::BenchFrame;
using bench::reportPixels;

// Varied colours and alphas so every branch of the colour model is taken.
void fillRandomPixels(BenchFrame &frame) {
    uint32_t state = 12345u;
    for (uint8_t &byte : frame.input) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
}

// The time-zero context moved to mid-animation (k = 24, fraction 0.4), with all
// three strengths on and the origin off 0.
NoiseContext benchContext(float hue, float lightness, float saturation) {
    NoiseContext context = timeZeroContext(hue, lightness, saturation);
    context.timeKeys = {13793u * 23, 13793u * 24, 13793u * 25, 13793u * 26};
    context.phaseFraction = 0.4f;
    context.layer.originX = -7;
    context.layer.originY = 3;
    return context;
}

template <int32_t (*Kernel)(const NoiseContext &, const ImageView &, const ImageView &)>
void BM_TimeNoise(benchmark::State &state) {
    BenchFrame frame;
    fillRandomPixels(frame);
    const auto context = std::make_unique<NoiseContext>(benchContext(90.0f, 0.3f, 0.5f));
    for (auto _ : state) {
        Kernel(*context, frame.inputView, frame.outputView);
        benchmark::DoNotOptimize(frame.output.data());
        benchmark::ClobberMemory();
    }
    reportPixels(state);
}

// Both passes, without the host's smoothing between them.
template <int32_t (*Generate)(const NoiseContext &, const ImageView &, const ImageView &),
          int32_t (*Combine)(const NoiseContext &, const ImageView &, const ImageView &)>
void BM_Grain(benchmark::State &state) {
    BenchFrame frame;
    fillRandomPixels(frame);
    const float f = static_cast<float>(1.2 / 127.5);
    const auto context = std::make_unique<NoiseContext>(benchContext(360.0f * f, f, f));
    for (auto _ : state) {
        Generate(*context, frame.inputView, frame.outputView);
        Combine(*context, frame.inputView, frame.outputView);
        benchmark::DoNotOptimize(frame.output.data());
        benchmark::ClobberMemory();
    }
    reportPixels(state);
}

// One of the two passes alone, to see where Grain's time goes. The combination
// runs over the generation's grain the first time and its own output after
// that, as it works in place; every colour still occurs.
template <int32_t (*Pass)(const NoiseContext &, const ImageView &, const ImageView &)>
void BM_GrainPass(benchmark::State &state) {
    BenchFrame frame;
    fillRandomPixels(frame);
    const float f = static_cast<float>(1.2 / 127.5);
    const auto context = std::make_unique<NoiseContext>(benchContext(360.0f * f, f, f));
    generateGrain(*context, frame.inputView, frame.outputView);
    for (auto _ : state) {
        Pass(*context, frame.inputView, frame.outputView);
        benchmark::DoNotOptimize(frame.output.data());
        benchmark::ClobberMemory();
    }
    reportPixels(state);
}

// The kernels as the driver calls them (eight-pixel groups where the machine
// has AVX2), then the plain one-pixel loops they are checked against.
BENCHMARK_TEMPLATE(BM_TimeNoise, renderUniformNoise)
    ->Name("Uniform")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TimeNoise, renderSquaredNoise)
    ->Name("Squared")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Grain, generateGrain, combineGrain)
    ->Name("Grain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GrainPass, generateGrain)
    ->Name("GrainGeneration")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GrainPass, combineGrain)
    ->Name("GrainCombination")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TimeNoise, renderUniformNoisePlain)
    ->Name("UniformPlain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TimeNoise, renderSquaredNoisePlain)
    ->Name("SquaredPlain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Grain, generateGrainPlain, combineGrainPlain)
    ->Name("GrainPlain")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vozezuva::render
