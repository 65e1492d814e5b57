// The cost of the Noise Animation Speed integral: a frame one hour into a 30 fps
// layer reads the speed once for each of the 108 000 frames before it.
#include <benchmark/benchmark.h>

#include "render/frame_setup.h"
#include "standin/effect_instance.h"
#include "standin/plugin_module.h"

namespace {

constexpr int32_t kFps = 30;
constexpr int32_t kOneHourFrame = 60 * 60 * kFps;

// The integral alone, with a speed source that costs nothing.
void BM_SpeedIntegralArithmetic(benchmark::State &state) {
    const vozezuva::render::SpeedAt constant = [](int32_t) { return 24.0; };
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vozezuva::render::integratePhase(kOneHourFrame, 1, kFps, constant));
    }
    state.SetItemsProcessed(state.iterations() * (kOneHourFrame + 1));
}
BENCHMARK(BM_SpeedIntegralArithmetic)->Unit(benchmark::kMillisecond);

// A whole render of a 1 x 1 frame through the module and the stand-in host, so
// every read is a real fetchParam / returnParam pair on a keyframed speed.
void BM_SpeedIntegralThroughHost(benchmark::State &state) {
    using namespace vozezuva::standin;
    PluginModule module(VOZEZUVA_MODULE_PATH);
    EffectInstance fx(module, "VARE Vozezuva2");
    fx.globalSetup();
    fx.paramSetup();
    fx.params().setConstant(2, 25.0);
    fx.params().setKeyframes(6, {{0, 24.0 * 65536}, {kOneHourFrame, 48.0 * 65536}});
    Image in(1, 1), out(1, 1);
    RenderRequest request;
    request.currentTime = kOneHourFrame;
    request.timeStep = request.localTimeStep = 1;
    request.timeScale = kFps;
    for (auto _ : state) benchmark::DoNotOptimize(fx.render(request, in, out).code);
    state.SetItemsProcessed(state.iterations() * (kOneHourFrame + 1));
}
BENCHMARK(BM_SpeedIntegralThroughHost)->Unit(benchmark::kMillisecond);

}  // namespace
