// The deep-plate path's own work on a 3840 x 2160 half-float plate with
// associated alpha in linear light (a compositor's EXR): unpremultiplying,
// converting to the working encoding and quantising on the way to the module,
// then adding the module's change back, converting back and premultiplying.
// Beside it, the effect itself on the same frame (Uniform noise through the
// module and the stand-in host, as bands on the same number of threads), so
// the two can be compared thread count by thread count. Two more rows take an
// opaque plate and an RGB one, as most real plates are. Items are pixels.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imagebuf.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "bench/bench_frame.h"
#include "cli/io/image_header.h"
#include "cli/options/effect_settings.h"
#include "cli/options/variant.h"
#include "cli/plates/frame/module_frame.h"
#include "cli/plates/plate.h"
#include "cli/plates/frame/plate_render.h"
#include "cli/session/effect_session.h"
#include "standin/band_render.h"

namespace vozezuva::bench {
namespace {

using cli::plates::ModuleFrame;
using cli::plates::Plate;

// The plates measured: premultiplied RGBA with every alpha between 0 and 1
// (the worst case, and what the rows without a suffix use), the same colour
// opaque, and RGB without alpha.
enum class PlateKind { Premultiplied, Opaque, Rgb };

Plate linearHalfPlate(PlateKind kind) {
    Plate plate;
    const int channels = kind == PlateKind::Rgb ? 3 : 4;
    cli::ImageHeader desc(kWidth, kHeight, channels, OIIO::TypeDesc::HALF);
    if (channels == 4) desc.alpha_channel = 3;
    plate.image.reset(desc);
    std::vector<float> row(static_cast<std::size_t>(kWidth) * channels);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float alpha =
                kind == PlateKind::Premultiplied ? static_cast<float>((x + y) % 17) / 16.0f : 1.0f;
            float *pixel = row.data() + static_cast<std::size_t>(x) * channels;
            pixel[0] = alpha * static_cast<float>(x) / kWidth;
            pixel[1] = alpha * static_cast<float>(y) / kHeight * 1.5f;
            pixel[2] = alpha * static_cast<float>((x * 7 + y * 3) % 1000) / 1000.0f;
            if (channels == 4) pixel[3] = alpha;
        }
        plate.image.set_pixels(OIIO::ROI(0, kWidth, y, y + 1, 0, 1, 0, channels), OIIO::TypeFloat, row.data());
    }
    plate.fileHeader = desc;
    plate.formatName = "openexr";
    plate.colorSpace = "linear";
    plate.hasAlpha = channels == 4;
    plate.associatedAlpha = channels == 4;
    return plate;
}

struct Scene {
    Plate plate = linearHalfPlate(PlateKind::Premultiplied);
    Plate opaque = linearHalfPlate(PlateKind::Opaque);
    Plate rgb = linearHalfPlate(PlateKind::Rgb);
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

// The deep path's own work on `source`: the plate rendered through the module
// with both halves of the path run band by band around the render (as the
// command renders a plate), less the effect alone on the module's frame of the
// same plate on the same threads (as the command renders an 8-bit plate),
// timed alternately in each iteration. The row's time is that difference; the
// counters give the two times. `bands` 0 is the split the command picks.
void deepPath(benchmark::State &state, const Plate &source, int threads, int bands = 0) {
    using Clock = std::chrono::steady_clock;
    Scene &s = scene();
    ModuleFrame alone = cli::plates::moduleFrame(source, threads);
    standin::Image result(kWidth, kHeight);
    Plate plate = source;
    // The module's frame is filled again each time, as the command does frame
    // after frame of a sequence.
    ModuleFrame frame;
    double pipeline = 0.0;
    double effect = 0.0;
    bool effectFirst = true;
    for (auto _ : state) {
        // A frame read from a file renders into the buffer it was read into.
        plate.image.copy_pixels(source.image);
        const auto renderEffect = [&] {
            const auto start = Clock::now();
            standin::renderInBands(s.session->effect(), s.request, alone.image, result, threads);
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        const auto renderPipeline = [&] {
            const auto start = Clock::now();
            if (bands == 0) {
                cli::plates::renderPlate(s.session->effect(), s.request, plate, frame, result,
                                         cli::plates::ResultDepth::Plate, threads);
            } else {
                cli::plates::renderPlate(s.session->effect(), s.request, plate, frame, result,
                                         cli::plates::ResultDepth::Plate, standin::BandSplit{bands, threads});
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        const double first = effectFirst ? renderEffect() : renderPipeline();
        const double second = effectFirst ? renderPipeline() : renderEffect();
        const double effectTime = effectFirst ? first : second;
        const double pipelineTime = effectFirst ? second : first;
        effectFirst = !effectFirst;
        effect += effectTime;
        pipeline += pipelineTime;
        state.SetIterationTime(std::max(0.0, pipelineTime - effectTime));
        benchmark::DoNotOptimize(plate.image.localpixels());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["pipeline_ms"] = 1e3 * pipeline / iterations;
    state.counters["effect_ms"] = 1e3 * effect / iterations;
    reportPixels(state);
}

void BM_PlateDeepPath(benchmark::State &state) { deepPath(state, scene().plate, threadsOf(state)); }
void BM_PlateDeepPathOpaque(benchmark::State &state) { deepPath(state, scene().opaque, threadsOf(state)); }
void BM_PlateDeepPathRgb(benchmark::State &state) { deepPath(state, scene().rgb, threadsOf(state)); }

// The worst case again with the frame in a given number of bands (on every
// thread): smaller bands keep more of each band in the caches between the two
// halves, but cost a render command each.
void BM_PlateDeepPathBands(benchmark::State &state) {
    deepPath(state, scene().plate, static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
}

// The two halves of the deep path apart, each over the whole frame (the path
// as it runs where the render does not go band by band).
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

// The way back alone over three bands of 8 rows (a sixth, a half and five
// sixths down the frame: the last holds the green above 1) again and again,
// so that their rows stay in the caches as in the band-by-band render: the
// way back's arithmetic without the memory traffic of a whole frame. The
// plate's alpha, all the way back reads of it, is the same each time.
void BM_PlateAddResultBands(benchmark::State &state) {
    Scene &s = scene();
    ModuleFrame frame = cli::plates::moduleFrame(s.plate, 1);
    standin::Image result(kWidth, kHeight);
    standin::renderInBands(s.session->effect(), s.request, frame.image, result, 1);
    Plate plate = s.plate;
    constexpr int kRows = 8;
    const int firsts[] = {kHeight / 6, kHeight / 2, kHeight * 5 / 6};
    for (auto _ : state) {
        for (const int y0 : firsts) {
            cli::plates::addResultRows(plate, frame.image, result, frame.workingRows(), y0, y0 + kRows);
        }
        benchmark::DoNotOptimize(plate.image.localpixels());
    }
    state.SetItemsProcessed(state.iterations() * 3 * kRows * kWidth);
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

void threadCountsTimedByHand(benchmark::internal::Benchmark *bench) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bench->Arg(1);
    if (all > 1) bench->Arg(all);
    bench->ArgName("threads")->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlateDeepPath)->Apply(threadCountsTimedByHand);
BENCHMARK(BM_PlateDeepPathOpaque)->Apply(threadCountsTimedByHand);
BENCHMARK(BM_PlateDeepPathRgb)->Apply(threadCountsTimedByHand);
BENCHMARK(BM_PlateDeepPathBands)->Apply([](benchmark::internal::Benchmark *bench) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int bands : {60, 120, 240, 480}) bench->Args({bands, all});
    bench->ArgNames({"bands", "threads"})->UseManualTime()->Unit(benchmark::kMillisecond);
});
BENCHMARK(BM_PlateToModule)->Apply(threadCounts);
BENCHMARK(BM_PlateAddResult)->Apply(threadCounts);
BENCHMARK(BM_PlateAddResultBands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlateEffect)->Apply(threadCounts);

}  // namespace
}  // namespace vozezuva::bench
