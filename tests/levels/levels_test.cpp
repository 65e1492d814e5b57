// The pixel math gives the same bytes at every optimisation level. An optimiser
// that rewrites a rounding (the f32 round trip of a double, a contraction, a
// reassociation) changes a few pixels somewhere; this renders random images with
// random parameters through the render library as it ships and through copies of
// it built at -O1, -O2, -O3 and -Os, for every noise kind in both variants, on
// the eight-pixel groups and on the plain loops, and compares every byte.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/kernels.h"
#include "render_probe.h"

namespace vozezuva::levels {
namespace {

// A small deterministic generator, so the cases do not depend on the standard
// library's distributions.
struct SplitMix {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int32_t between(int32_t low, int32_t high) {  // inclusive
        return low + static_cast<int32_t>(next() % static_cast<uint64_t>(high - low + 1));
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

struct Level {
    const char *name;
    ProbeRender render;
};

std::vector<Level> loadLevels() {
    std::vector<Level> levels{{"as shipped", &vozezuvaProbeRender}};
    for (const char *path : {VOZEZUVA_PROBE_O1, VOZEZUVA_PROBE_O2, VOZEZUVA_PROBE_O3,
                             VOZEZUVA_PROBE_Os}) {
        void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
            continue;
        }
        // Kept loaded for the life of the test binary.
        auto render = reinterpret_cast<ProbeRender>(dlsym(library, "vozezuvaProbeRender"));
        if (render == nullptr || render == &vozezuvaProbeRender) {
            ADD_FAILURE() << path << " does not export its own vozezuvaProbeRender";
            continue;
        }
        levels.push_back({path, render});
    }
    return levels;
}

const std::vector<Level> &levels() {
    static const std::vector<Level> loaded = loadLevels();
    return loaded;
}

// A strength as the variant stores it: mostly percentages that are not exact in
// f32, sometimes 0 or a round value.
double randomStrength(SplitMix &random, bool fixedPoint) {
    const int32_t pick = random.between(0, 9);
    const double percent = pick == 0   ? 0.0
                           : pick == 1 ? 100.0
                           : pick < 6  ? random.unit() * 100.0
                                       : random.unit() * 1000.0;
    if (!fixedPoint) return percent;
    return static_cast<double>(static_cast<int32_t>(percent / 100.0 * 65536.0 + 0.5));
}

struct RandomCase {
    ProbeRequest request;
    std::vector<uint8_t> input;
    std::string description;
};

RandomCase randomCase(SplitMix &random, int32_t kind, bool fixedPoint) {
    RandomCase c;
    ProbeRequest &r = c.request;
    render::FrameInputs &in = r.inputs;
    in.fixedPointParams = fixedPoint;
    in.noiseType = kind;
    in.strengths = {randomStrength(random, fixedPoint), randomStrength(random, fixedPoint),
                    randomStrength(random, fixedPoint)};
    in.grainSize = random.between(0, 0xA0000);
    in.speedValue = random.between(0, 0xC80000);
    in.localTimeStep = random.between(1, 3);
    in.timeStep = in.localTimeStep;
    in.currentTime = random.between(-4, 240);
    const uint32_t timeScales[] = {24, 25, 30, 1000};
    in.timeScale = timeScales[random.between(0, 3)];
    const uint32_t den = static_cast<uint32_t>(random.between(1, 4));
    r.width = random.between(1, 67);
    r.height = random.between(1, 9);
    r.rowBytes = 4 * static_cast<int64_t>(r.width + random.between(0, 3));
    in.layer.originX = random.between(-2000, 2000);
    in.layer.originY = random.between(-2000, 2000);
    in.layer.downsampleX = {1, den};
    in.layer.downsampleY = {1, den};
    in.layer.layerWidth = r.width * static_cast<int32_t>(den);
    in.layer.layerHeight = r.height * static_cast<int32_t>(den);
    r.speedBase = static_cast<double>(in.speedValue) * 0x1p-16;
    r.speedSlope = random.between(0, 3) == 0 ? (random.unit() - 0.5) * 0.5 : 0.0;
    c.input.resize(static_cast<size_t>(r.rowBytes) * r.height);
    for (uint8_t &byte : c.input) byte = static_cast<uint8_t>(random.next());
    c.description = "hue " + std::to_string(in.strengths.hue) + ", lightness " +
                    std::to_string(in.strengths.lightness) + ", saturation " +
                    std::to_string(in.strengths.saturation) + ", grain size " +
                    std::to_string(in.grainSize) + ", speed " + std::to_string(in.speedValue) +
                    ", time " + std::to_string(in.currentTime) + ", " + std::to_string(r.width) +
                    " x " + std::to_string(r.height) + " at 1/" + std::to_string(den);
    return c;
}

// Renders the case; the output starts as a pattern, so bytes a kernel leaves
// alone compare too.
std::vector<uint8_t> renderCase(const RandomCase &c, ProbeRender render, bool plainLoops,
                                int32_t *result) {
    std::vector<uint8_t> output(c.input.size());
    for (size_t i = 0; i < output.size(); ++i) output[i] = static_cast<uint8_t>(i * 7 + 3);
    ProbeRequest request = c.request;
    request.plainLoops = plainLoops;
    request.input = c.input.data();
    request.output = output.data();
    *result = render(&request);
    return output;
}

struct KindCase {
    const char *name;
    int32_t kind;
    bool fixedPoint;
};

class EveryLevel : public ::testing::TestWithParam<KindCase> {};

constexpr int kCasesPerKind = 64;

TEST_P(EveryLevel, GivesTheBytesOfTheShippedBuild) {
    const KindCase &k = GetParam();
    ASSERT_EQ(levels().size(), 5u);
    SplitMix random{0x5EED0000u + static_cast<uint64_t>(k.kind) * 2 + (k.fixedPoint ? 1 : 0)};
    int rendered = 0;
    for (int n = 0; n < kCasesPerKind; ++n) {
        const RandomCase c = randomCase(random, k.kind, k.fixedPoint);
        SCOPED_TRACE("case " + std::to_string(n) + ": " + c.description);
        int32_t expectedResult = 0;
        const std::vector<uint8_t> expected =
            renderCase(c, levels()[0].render, false, &expectedResult);
        rendered += expectedResult == kProbeRendered;
        for (const Level &level : levels()) {
            for (const bool plainLoops : {false, true}) {
                int32_t result = 0;
                const std::vector<uint8_t> output = renderCase(c, level.render, plainLoops, &result);
                EXPECT_EQ(result, expectedResult) << level.name;
                size_t differing = 0, first = output.size();
                for (size_t i = 0; i < output.size(); ++i) {
                    if (output[i] == expected[i]) continue;
                    if (differing++ == 0) first = i;
                }
                EXPECT_EQ(differing, 0u)
                    << level.name << (plainLoops ? ", plain loops" : ", pixel groups") << ": "
                    << differing << " bytes differ, the first at pixel "
                    << static_cast<int64_t>(first % c.request.rowBytes) / 4 << " of row "
                    << static_cast<int64_t>(first / c.request.rowBytes);
            }
        }
    }
    // The random strengths are rarely all 0: nearly every case renders noise.
    EXPECT_GE(rendered, kCasesPerKind - 2);
}

const KindCase kKinds[] = {
    {"Uniform_Float", render::kUniform, false},
    {"Uniform_Fixed", render::kUniform, true},
    {"Squared_Float", render::kSquared, false},
    {"Squared_Fixed", render::kSquared, true},
    {"Grain_Float", render::kGrain, false},
    {"Grain_Fixed", render::kGrain, true},
    {"Bilinear3Octaves_Float", render::kBilinear3Octaves, false},
    {"Bilinear3Octaves_Fixed", render::kBilinear3Octaves, true},
    {"Smoothstep3Octaves_Float", render::kSmoothstep3Octaves, false},
    {"Smoothstep3Octaves_Fixed", render::kSmoothstep3Octaves, true},
    {"BSpline3Octaves_Float", render::kBSpline3Octaves, false},
    {"BSpline3Octaves_Fixed", render::kBSpline3Octaves, true},
    {"BSpline2Octaves_Float", render::kBSpline2Octaves, false},
    {"BSpline2Octaves_Fixed", render::kBSpline2Octaves, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EveryLevel, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozezuva::levels
