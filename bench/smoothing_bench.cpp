// The stand-in host's grain smoothing on its own, one thread: a 1920 x 1080
// and a 3840 x 2160 grain-like image, grain radius 1 and 10 (the cost does not
// depend on the radius). Items per second are pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "standin/image.h"
#include "standin/smoothing.h"

namespace vozezuva::standin {
namespace {

void BM_Smoothing(benchmark::State &state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const double g = static_cast<double>(state.range(2));
    Image original(width, height);
    uint32_t seed = 99u;
    for (uint8_t &byte : original.bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    Image image = original;
    for (auto _ : state) {
        smoothColourBytes(image.world(), g);
        benchmark::DoNotOptimize(image.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(width) * height * state.iterations());
}
BENCHMARK(BM_Smoothing)
    ->ArgNames({"w", "h", "g"})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 10})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vozezuva::standin
