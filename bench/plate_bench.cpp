// The deep-plate path's own work on a 3840 x 2160 half-float plate with
// associated alpha in linear light (a compositor's EXR): unpremultiplying,
// converting to the working encoding and quantising on the way to the module,
// then adding the module's change back, converting back and premultiplying.
// Beside it, the effect itself on the same frame (Uniform noise through the
// module and the stand-in host, as bands on the same number of threads), so
// the two can be compared thread count by thread count. Items are pixels.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imagebuf.h>

#include <memory>
#include <thread>

#include "bench/bench_frame.h"
#include "cli/options/effect_settings.h"
#include "cli/options/variant.h"
#include "cli/plates/module_frame.h"
#include "cli/plates/plate.h"
#include "cli/session/effect_session.h"
#include "standin/band_render.h"

namespace vozezuva::bench {
namespace {

using cli::plates::ModuleFrame;
using cli::plates::Plate;

Plate linearHalfPlate() {
    Plate plate;
    OIIO::ImageSpec desc(kWidth, kHeight, 4, OIIO::TypeDesc::HALF);
    desc.alpha_channel = 3;
    plate.image.reset(desc);
    std::vector<float> row(static_cast<std::size_t>(kWidth) * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float alpha = static_cast<float>((x + y) % 17) / 16.0f;
            row[x * 4 + 0] = alpha * static_cast<float>(x) / kWidth;
            row[x * 4 + 1] = alpha * static_cast<float>(y) / kHeight * 1.5f;
            row[x * 4 + 2] = alpha * static_cast<float>((x * 7 + y * 3) % 1000) / 1000.0f;
            row[x * 4 + 3] = alpha;
        }
        plate.image.set_pixels(OIIO::ROI(0, kWidth, y, y + 1, 0, 1, 0, 4), OIIO::TypeFloat, row.data());
    }
    plate.fileSpec = desc;
    plate.formatName = "openexr";
    plate.colorSpace = "linear";
    plate.hasAlpha = true;
    plate.associatedAlpha = true;
    return plate;
}

struct Scene {
    Plate plate = linearHalfPlate();
    std::unique_ptr<cli::EffectSession> session;
    standin::RenderRequest request;
    Scene() {
        session = std::make_unique<cli::EffectSession>(VOZEZUVA_MODULE_PATH,
                                                       cli::parseVariant("--variant", "float"));
        session->effect().params().setConstant(cli::kParamHue, 5.0);
        session->effect().params().setConstant(cli::kParamLightness, 10.0);
        session->effect().params().setConstant(cli::kParamSaturation, 20.0);
        request.layerWidth = kWidth;
        request.layerHeight = kHeight;
    }
};

Scene &scene() {
    static Scene shared;
    return shared;
}

int threadsOf(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

void BM_PlateDeepPath(benchmark::State &state) {
    Scene &s = scene();
    const int threads = threadsOf(state);
    ModuleFrame first = cli::plates::moduleFrame(s.plate, threads);
    standin::Image result(kWidth, kHeight);
    standin::renderInBands(s.session->effect(), s.request, first.image, result, threads);
    Plate plate = s.plate;
    // The module's frame is filled again each time, as the command does frame
    // after frame of a sequence.
    ModuleFrame frame;
    for (auto _ : state) {
        // The plate is restored outside the timing: a frame read from a file
        // renders into the buffer it was read into.
        state.PauseTiming();
        plate.image.copy_pixels(s.plate.image);
        state.ResumeTiming();
        cli::plates::fillModuleFrame(plate, frame, threads);
        cli::plates::addModuleResult(plate, frame, result, cli::plates::ResultDepth::Plate, threads);
        benchmark::DoNotOptimize(plate.image.localpixels());
    }
    reportPixels(state);
}

// The two halves of the deep path apart.
void BM_PlateToModule(benchmark::State &state) {
    Scene &s = scene();
    const int threads = threadsOf(state);
    ModuleFrame frame;
    for (auto _ : state) {
        cli::plates::fillModuleFrame(s.plate, frame, threads);
        benchmark::DoNotOptimize(frame.image.bytes.data());
    }
    reportPixels(state);
}

void BM_PlateAddResult(benchmark::State &state) {
    Scene &s = scene();
    const int threads = threadsOf(state);
    ModuleFrame frame = cli::plates::moduleFrame(s.plate, threads);
    standin::Image result(kWidth, kHeight);
    standin::renderInBands(s.session->effect(), s.request, frame.image, result, threads);
    Plate plate = s.plate;
    for (auto _ : state) {
        state.PauseTiming();
        plate.image.copy_pixels(s.plate.image);
        state.ResumeTiming();
        cli::plates::addModuleResult(plate, frame, result, cli::plates::ResultDepth::Plate, threads);
        benchmark::DoNotOptimize(plate.image.localpixels());
    }
    reportPixels(state);
}

void BM_PlateEffect(benchmark::State &state) {
    Scene &s = scene();
    const int threads = threadsOf(state);
    ModuleFrame frame = cli::plates::moduleFrame(s.plate, threads);
    standin::Image result(kWidth, kHeight);
    for (auto _ : state) {
        standin::renderInBands(s.session->effect(), s.request, frame.image, result, threads);
        benchmark::DoNotOptimize(result.bytes.data());
    }
    reportPixels(state);
}

void threadCounts(benchmark::internal::Benchmark *bench) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bench->Arg(1);
    if (all > 1) bench->Arg(all);
    bench->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlateDeepPath)->Apply(threadCounts);
BENCHMARK(BM_PlateToModule)->Apply(threadCounts);
BENCHMARK(BM_PlateAddResult)->Apply(threadCounts);
BENCHMARK(BM_PlateEffect)->Apply(threadCounts);

}  // namespace
}  // namespace vozezuva::bench
