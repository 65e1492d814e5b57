// One 3840 x 2160 frame through the module and the stand-in host, every noise
// kind, as one command on one thread and as bands on every processor
// (standin/band_render.h), and the 1920 x 1080 frame a preview re-renders.
// Grain includes the host's smoothing (Grain Size 1). Real time, since the work
// is spread over threads; items per second are pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <thread>

#include "bench/bench_frame.h"
#include "standin/band_render.h"
#include "standin/effect_instance.h"
#include "standin/plugin_module.h"

namespace vozezuva::standin {
namespace {

// Parameter ids as the host stores them.
constexpr int32_t kNoise = 1;
constexpr int32_t kHue = 2;
constexpr int32_t kLightness = 3;
constexpr int32_t kSaturation = 4;

struct Kind {
    const char *name;
    int32_t noiseType;
};

constexpr Kind kKinds[] = {
    {"Uniform", 1},   {"Squared", 2},  {"Grain", 3},    {"Bilinear3", 4},
    {"Smoothstep3", 5}, {"BSpline3", 6}, {"BSpline2", 7},
};

const PluginModule &module() {
    static const PluginModule loaded(VOZEZUVA_MODULE_PATH);
    return loaded;
}

// Varied colours and alphas so every branch of the colour model is taken.
Image randomFrame(int32_t width, int32_t height) {
    Image image(width, height);
    uint32_t state = 12345u;
    for (uint8_t &byte : image.bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return image;
}

void frameInBands(benchmark::State &state, int32_t noiseType, int bands, int32_t width,
                  int32_t height) {
    EffectInstance effect(module(), "VARE Vozezuva2");  // floating-point strengths
    effect.globalSetup();
    effect.paramSetup();
    effect.params().setConstant(kNoise, noiseType);
    effect.params().setConstant(kHue, 25.0);
    effect.params().setConstant(kLightness, 30.0);
    effect.params().setConstant(kSaturation, 50.0);
    Image input = randomFrame(width, height);
    Image output(width, height);
    RenderRequest request;
    request.currentTime = 240;  // ten seconds in at 24 frames per second
    request.originX = -7;
    request.originY = 3;
    for (auto _ : state) {
        const CommandResult result = renderInBands(effect, request, input, output, bands);
        if (result.code != 0) state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(output.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(width) * height * state.iterations());
}

const bool registered = [] {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto add = [](const std::string &name, int32_t noiseType, int threads, int32_t width,
                        int32_t height) {
        benchmark::RegisterBenchmark(name.c_str(), frameInBands, noiseType, threads, width, height)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (const Kind &kind : kKinds) {
        for (int threads : {1, all}) {
            add(std::string("BM_FrameInBands/") + kind.name + "/threads:" + std::to_string(threads),
                kind.noiseType, threads, bench::kWidth, bench::kHeight);
        }
    }
    // What the preview re-renders: a 1920 x 1080 frame on every processor.
    for (const Kind &kind : kKinds) {
        add(std::string("BM_FrameInBands1080/") + kind.name + "/threads:" + std::to_string(all),
            kind.noiseType, all, 1920, 1080);
    }
    return true;
}();

}  // namespace
}  // namespace vozezuva::standin
