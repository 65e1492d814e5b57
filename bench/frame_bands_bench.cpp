// One 3840 x 2160 frame through the module and the stand-in host, every noise
// kind, as one command on one thread and as bands on every processor
// (standin/band_render.h), and the 1920 x 1080 frame a preview re-renders.
// Grain includes the host's smoothing (Grain Size 1). Real time, since the work
// is spread over threads; items per second are pixels per second.
//
// Two further families explain the figures:
//   * BM_FramesAtOnce/<kind>/frames:N renders N whole frames at once, each one
//     command on a thread of its own: what the machine can do with N threads
//     when nothing is shared but the processors, caches and memory. N times the
//     one-thread time over this is the best speed-up bands can reach.
//   * BM_BandsAtOnce/<kind>/threads:N renders a frame's worth of band-sized
//     frames (60 of 3840 x 36, the bands of a 4K Grain frame on 15 threads,
//     without their halo rows), each one command, on N threads, each thread into
//     images of its own that stay in its caches: how the work a band does
//     scales with the threads when nothing is shared, no halo row is rendered
//     and no thread waits. threads:1 over threads:N is the best speed-up that
//     bands of that size can reach on N threads.
//   * BM_FrameInBandsSplit/<kind>/bands:B/threads:N renders the frame in B bands
//     on N threads, BM_FrameInBandsTapered/Grain/tail:R/threads:N in bands
//     tapered down to R rows, for comparing splits with the one bandSplit picks.
//   * BM_GrainBandShape/h:H/split:S/threads:N renders a 3840 x H Grain frame in
//     the bands bandSplit picks for S threads, on N = min(S, processors)
//     threads; split:1 is one command. H = 144 S gives the bands of a 4K frame
//     on 15 threads (72 rows at the top down to 36) on S threads, so that fewer
//     processors show what a split does there; run on one processor (taskset
//     -c 0), h:2160/split:15 renders the 15-thread split's bands one after
//     another, whose time over split:1's is what the halo rows and every other
//     cost of a band add.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_frame.h"
#include "standin/band_render.h"
#include "standin/effect_instance.h"
#include "standin/plugin_module.h"
#include "standin/worker_pool.h"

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

struct Effect {
    EffectInstance effect{module(), "VARE Vozezuva2"};  // floating-point strengths

    explicit Effect(int32_t noiseType) {
        effect.globalSetup();
        effect.paramSetup();
        effect.params().setConstant(kNoise, noiseType);
        effect.params().setConstant(kHue, 25.0);
        effect.params().setConstant(kLightness, 30.0);
        effect.params().setConstant(kSaturation, 50.0);
    }
};

RenderRequest frameRequest() {
    RenderRequest request;
    request.currentTime = 240;  // ten seconds in at 24 frames per second
    request.originX = -7;
    request.originY = 3;
    return request;
}

// `fixed` with 0 bands: the split renderInBands picks for `threads` threads;
// with -1 bands, the split bandSplit picks for fixed.threads threads (run on
// as many as there are, up to that).
void frameInBands(benchmark::State &state, int32_t noiseType, int threads, int32_t width,
                  int32_t height, BandSplit fixed) {
    Effect fx(noiseType);
    Image input = randomFrame(width, height);
    Image output(width, height);
    const RenderRequest request = frameRequest();
    // One frame first: the smoothing's support for Grain, the pool's threads.
    renderInBands(fx.effect, request, input, output, threads);
    if (fixed.bands == -1) {
        fixed = bandSplit(width, height, fixed.threads, fx.effect.lastSmoothingSupport());
    }
    for (auto _ : state) {
        const CommandResult result =
            fixed.bands == 0 ? renderInBands(fx.effect, request, input, output, threads)
                             : renderInBands(fx.effect, request, input, output, fixed);
        if (result.code != 0) state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(output.bytes.data());
        benchmark::ClobberMemory();
    }
    const BandSplit split = fixed.bands == 0 ? bandSplit(width, height, threads,
                                                         fx.effect.lastSmoothingSupport())
                                             : fixed;
    state.counters["bands"] = split.bands;
    state.SetItemsProcessed(int64_t(width) * height * state.iterations());
}

void framesAtOnce(benchmark::State &state, int32_t noiseType, int frames) {
    Effect fx(noiseType);
    const Image input = randomFrame(bench::kWidth, bench::kHeight);
    std::vector<Image> inputs(static_cast<std::size_t>(frames), input);
    std::vector<Image> outputs(static_cast<std::size_t>(frames), Image(bench::kWidth, bench::kHeight));
    const RenderRequest request = frameRequest();
    std::atomic<int> failures{0};
    const auto renderAll = [&] {
        WorkerPool::shared().run(frames, [&](int32_t i) {
            const std::size_t k = static_cast<std::size_t>(i);
            if (fx.effect.render(request, inputs[k], outputs[k]).code != 0) failures++;
        });
    };
    renderAll();
    for (auto _ : state) {
        renderAll();
        benchmark::ClobberMemory();
    }
    if (failures.load() != 0) state.SkipWithError("a render failed");
    state.SetItemsProcessed(int64_t(bench::kWidth) * bench::kHeight * frames * state.iterations());
}

constexpr int32_t kBandCount = 60;
constexpr int32_t kBandRows = bench::kHeight / kBandCount;

void bandsAtOnce(benchmark::State &state, int32_t noiseType, int threads) {
    Effect fx(noiseType);
    const Image input = randomFrame(bench::kWidth, kBandRows);
    const RenderRequest request = frameRequest();
    std::atomic<int> failures{0};
    const auto renderAll = [&] {
        WorkerPool::shared().run(
            kBandCount,
            [&](int32_t) {
                // Each thread's own images, made on its first band.
                thread_local Image in;
                thread_local Image out;
                if (in.bytes.size() != input.bytes.size()) {
                    in = input;
                    out = Image(bench::kWidth, kBandRows);
                }
                if (fx.effect.render(request, in, out).code != 0) failures++;
            },
            threads);
    };
    renderAll();
    for (auto _ : state) {
        renderAll();
        benchmark::ClobberMemory();
    }
    if (failures.load() != 0) state.SkipWithError("a render failed");
    state.SetItemsProcessed(int64_t(bench::kWidth) * kBandRows * kBandCount * state.iterations());
}

const bool registered = [] {
    const int all = usableProcessors();
    const auto tuned = [](benchmark::internal::Benchmark *b) {
        b->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    const auto add = [&](const std::string &name, int32_t noiseType, int threads, int32_t width,
                         int32_t height, BandSplit fixed) {
        tuned(benchmark::RegisterBenchmark(name.c_str(), frameInBands, noiseType, threads, width,
                                           height, fixed));
    };
    const std::string allThreads = "/threads:" + std::to_string(all);
    for (const Kind &kind : kKinds) {
        for (int threads : {1, all}) {
            add(std::string("BM_FrameInBands/") + kind.name + "/threads:" + std::to_string(threads),
                kind.noiseType, threads, bench::kWidth, bench::kHeight, BandSplit{0, threads});
        }
    }
    // What the preview re-renders: a 1920 x 1080 frame on every processor.
    for (const Kind &kind : kKinds) {
        add(std::string("BM_FrameInBands1080/") + kind.name + allThreads, kind.noiseType, all,
            1920, 1080, BandSplit{0, all});
    }
    for (const Kind &kind : kKinds) {
        tuned(benchmark::RegisterBenchmark(
            (std::string("BM_FramesAtOnce/") + kind.name + "/frames:" + std::to_string(all)).c_str(),
            framesAtOnce, kind.noiseType, all));
    }
    for (const Kind &kind : kKinds) {
        for (int threads : {1, all}) {
            tuned(benchmark::RegisterBenchmark((std::string("BM_BandsAtOnce/") + kind.name +
                                                "/threads:" + std::to_string(threads))
                                                   .c_str(),
                                               bandsAtOnce, kind.noiseType, threads));
        }
    }
    for (const Kind &kind : kKinds) {
        for (int perThread : {1, 2, 3, 4, 8}) {
            const int32_t bands = perThread * all;
            add(std::string("BM_FrameInBandsSplit/") + kind.name + "/bands:" +
                    std::to_string(bands) + allThreads,
                kind.noiseType, all, bench::kWidth, bench::kHeight, BandSplit{bands, all});
        }
    }
    // Grain in tapered bands (large ones first, the last ones tailRows), in
    // place like its equal bands: fewer halo rows than equal bands as small as
    // the last ones, and the same close finish.
    // Sized for the 3 halo rows a side of Grain Size 1, as bandSplit sizes them:
    // tail:36 is the split renderInBands picks.
    for (int32_t tail : {36, 42, 48, 54, 60, 72}) {
        add("BM_FrameInBandsTapered/Grain/tail:" + std::to_string(tail) + allThreads, 3, all,
            bench::kWidth, bench::kHeight, taperedSplit(bench::kHeight, all, tail, 3));
    }
    // The bands of a 4K Grain frame on 15 threads, on fewer processors: see the
    // top of the file.
    for (int split : {15, 3, 8}) {
        const int32_t height = 144 * split;
        for (int s : {1, split}) {
            const int threads = std::min(s, all);
            add("BM_GrainBandShape/h:" + std::to_string(height) + "/split:" + std::to_string(s) +
                    "/threads:" + std::to_string(threads),
                3, threads, bench::kWidth, height, BandSplit{-1, s});
        }
    }
    return true;
}();

}  // namespace
}  // namespace vozezuva::standin
