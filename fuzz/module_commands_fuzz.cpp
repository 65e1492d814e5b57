// The module's commands through the stand-in host, in the order a host sends
// them: global set-up, parameter set-up, then a random run of parameter values
// and keyframes, renders of small random images with random time and geometry,
// UI updates, about requests and commands the plug-in does not handle, and
// global tear-down last. Every successful render is sent again as horizontal
// bands on several threads, which must give the same bytes. Some runs have the host inject one of its faults.
//
// After every command the host's books must balance (every fetched parameter
// returned); after tear-down no handle or string table may be left; a render
// leaves its input as it was, and one that succeeds keeps the alpha of every
// pixel it writes. The sanitizers watch the rest.
//
// Input: a byte for the variant, a byte for a host fault, then commands, each a
// byte choosing the command followed by the bytes it reads.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/fuzz_check.h"
#include "standin/band_render.h"
#include "standin/effect_instance.h"
#include "standin/plugin_module.h"

namespace vozezuva::fuzz {
namespace {

constexpr const char *kMatchNames[] = {"VARE Vozezuva2", "VARE Vozezuva"};
constexpr int kMaxCommands = 24;
constexpr int32_t kMaxSide = 8;  // pixels: enough for edges, odd widths and groups of eight

standin::PluginModule &loadedModule() {
    static standin::PluginModule module(VOZEZUVA_MODULE_PATH);
    return module;
}

// One fault of the host's list in a run of eight, else a host that works.
standin::HostFaults chooseFault(uint8_t choice) {
    standin::HostFaults faults;
    switch (choice % 64) {
        case 0: faults.loadStringTableError = 7; break;
        case 1: faults.loadStringTableError = 7; faults.clearSlotOnLoadFailure = true; break;
        case 2: faults.newHandleFails = true; break;
        case 3: faults.declareFailsAt = choice % 6; faults.declareError = -1; break;
        case 4: faults.noSuiteBroker = true; break;
        case 5: faults.brokerWithoutSuite = true; break;
        case 6: faults.findOperationError = 9; break;
        case 7: faults.smoothingError = 11; break;
        default: break;
    }
    return faults;
}

// A stored value for a parameter: mostly inside its valid range (what a host
// keeps), sometimes any number at all, infinities and NaN included.
double storedValue(FuzzBytes &in, const ParamRecord &record) {
    const uint8_t kind = in.byte();
    if (kind % 8 == 0) return in.raw<double>();
    switch (record.type) {
        case PARAM_TYPE_POPUP: return static_cast<double>(in.inRange(0, 8));
        case PARAM_TYPE_FIXED_SLIDER:
            return static_cast<double>(
                in.inRange(record.u.fixedSlider.validMin, record.u.fixedSlider.validMax));
        default: {
            const double low = record.u.floatSlider.validMin;
            const double high = record.u.floatSlider.validMax;
            return low + (high - low) * static_cast<double>(in.raw<uint16_t>()) / 65535.0;
        }
    }
}

const ParamRecord *declaredRecord(standin::EffectInstance &effect, int32_t id) {
    return effect.params().has(id) ? &effect.params().declared(id) : nullptr;
}

void setValue(FuzzBytes &in, standin::EffectInstance &effect) {
    const auto id = static_cast<int32_t>(1 + in.byte() % 6);
    const ParamRecord *record = declaredRecord(effect, id);
    if (record == nullptr) return;
    effect.params().setConstant(id, storedValue(in, *record));
}

void setKeyframes(FuzzBytes &in, standin::EffectInstance &effect) {
    const auto id = static_cast<int32_t>(1 + in.byte() % 6);
    const ParamRecord *record = declaredRecord(effect, id);
    if (record == nullptr) return;
    std::vector<standin::Keyframe> keys(1 + in.byte() % 4);
    for (standin::Keyframe &key : keys) {
        key.time = static_cast<int32_t>(in.flag() ? in.inRange(-100, 200)
                                                  : in.raw<int32_t>());
        key.value = storedValue(in, *record);
    }
    effect.params().setKeyframes(id, keys);
}

// Time units of real frame rates, and the edges the host's fields allow.
int32_t timeStep(FuzzBytes &in) {
    constexpr int32_t kSteps[] = {1, 1, 2, 1001, 0, -1, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max()};
    return kSteps[in.byte() % std::size(kSteps)];
}

standin::RenderRequest renderRequest(FuzzBytes &in) {
    constexpr uint32_t kScales[] = {24, 25, 30000, 1, 0, std::numeric_limits<uint32_t>::max()};
    constexpr uint32_t kDenominators[] = {1, 2, 3, 4, 64, 0};
    standin::RenderRequest request;
    request.timeStep = timeStep(in);
    request.localTimeStep = timeStep(in);
    request.timeScale = kScales[in.byte() % std::size(kScales)];
    // The render integrates the speed over every frame since time 0, one
    // parameter read a frame: a time a few hundred frames from 0 keeps a run
    // short. Any time at all where no step is positive (the input is copied).
    const int64_t step = request.localTimeStep > 0 ? request.localTimeStep
                         : request.timeStep > 0    ? request.timeStep
                                                   : 0;
    if (step == 0) {
        request.currentTime = in.raw<int32_t>();
    } else {
        const int64_t time = in.inRange(-300, 300) * step + in.inRange(0, step - 1);
        request.currentTime = static_cast<int32_t>(
            std::clamp<int64_t>(time, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
    if (in.flag()) {
        request.layerWidth = static_cast<int32_t>(in.inRange(0, 64));
        request.layerHeight = static_cast<int32_t>(in.inRange(0, 64));
    } else {
        request.layerWidth = in.raw<int32_t>();
        request.layerHeight = in.raw<int32_t>();
    }
    request.downsampleX = {static_cast<int32_t>(in.inRange(-1, 4)),
                           kDenominators[in.byte() % std::size(kDenominators)]};
    request.downsampleY = {static_cast<int32_t>(in.inRange(-1, 4)),
                           kDenominators[in.byte() % std::size(kDenominators)]};
    request.originX = in.flag() ? static_cast<int32_t>(in.inRange(-70, 70)) : in.raw<int32_t>();
    request.originY = in.flag() ? static_cast<int32_t>(in.inRange(-70, 70)) : in.raw<int32_t>();
    request.quality = in.byte() % 2;
    return request;
}

std::string requestText(const standin::RenderRequest &r) {
    return "time " + std::to_string(r.currentTime) + " step " + std::to_string(r.timeStep) + "/" +
           std::to_string(r.localTimeStep) + " scale " + std::to_string(r.timeScale) + " layer " +
           std::to_string(r.layerWidth) + " x " + std::to_string(r.layerHeight) + " downsample " +
           std::to_string(r.downsampleX.num) + "/" + std::to_string(r.downsampleX.den) + ", " +
           std::to_string(r.downsampleY.num) + "/" + std::to_string(r.downsampleY.den) + " origin " +
           std::to_string(r.originX) + "," + std::to_string(r.originY);
}

void render(FuzzBytes &in, standin::EffectInstance &effect) {
    const standin::RenderRequest request = renderRequest(in);
    const auto width = static_cast<int32_t>(in.inRange(1, kMaxSide));
    const auto height = static_cast<int32_t>(in.inRange(1, kMaxSide));
    standin::Image input(width, height, static_cast<int32_t>(in.byte() % 3) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) input.pixel(x, y)[c] = in.byte();
        }
    }
    standin::Image output(width, height);
    const standin::Image before = input;
    const standin::CommandResult result = effect.render(request, input, output);
    fuzzCheck(standin::samePixels(input, before), "the render changed its input image");
    if (result.code != 0) return;
    // The same frame as horizontal bands, each its own command on its own thread,
    // must give the same bytes.
    const int bands = 2 + in.byte() % 3;
    standin::Image banded(width, height);
    const standin::CommandResult bandResult = standin::renderInBands(effect, request, input, banded, bands);
    fuzzCheck(bandResult.code == 0, "a frame in " + std::to_string(bands) + " bands failed with " +
                                        std::to_string(bandResult.code) + "; " + requestText(request));
    fuzzCheck(standin::samePixels(banded, output),
              "a frame in " + std::to_string(bands) + " bands differs from one command; " +
                  requestText(request));
    if (!effect.params().has(1)) return;
    const double noise = effect.params().valueAt(1, request.currentTime);
    if (noise < 1 || noise > 7) return;
    // Uniform, Squared, Grain and the copy write every pixel; smooth noise only
    // those inside the layer's rectangle, so it may leave a pixel as it was
    // (cleared: all four bytes zero).
    const bool writesAll = noise <= 3;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *out = output.pixel(x, y);
            const bool untouched = out[0] == 0 && out[1] == 0 && out[2] == 0 && out[3] == 0;
            if (!writesAll && untouched) continue;
            fuzzCheck(out[0] == input.pixel(x, y)[0],
                      "a rendered pixel lost its alpha at " + std::to_string(x) + "," +
                          std::to_string(y) + " of " + std::to_string(width) + " x " +
                          std::to_string(height) + ": noise type " + std::to_string(noise) +
                          ", alpha in " + std::to_string(input.pixel(x, y)[0]) + ", out " +
                          std::to_string(output.pixel(x, y)[0]) + "; " + requestText(request));
        }
    }
}

void sendOne(FuzzBytes &in, standin::EffectInstance &effect) {
    switch (in.byte() % 8) {
        case 0: setValue(in, effect); break;
        case 1: setKeyframes(in, effect); break;
        case 2:
        case 3:
        case 7: render(in, effect); break;
        case 4: effect.updateParamUi(in.flag() ? EFFECT_CMD_UPDATE_PARAM_UI : EFFECT_CMD_UPDATE_PARAM_UI_2); break;
        case 5: effect.about(); break;
        default: {
            constexpr EffectCommand kUnhandled[] = {2, 5, 6, 7, 8, 9, 10, 12, 15, 0x7FFFFFFF, -1};
            effect.send(kUnhandled[in.byte() % std::size(kUnhandled)]);
            break;
        }
    }
    fuzzCheck(effect.unbalancedFetches() == 0, "a fetched parameter was not returned");
}

}  // namespace
}  // namespace vozezuva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace vozezuva;
    using namespace vozezuva::fuzz;
    FuzzBytes in(data, size);
    standin::HostOptions options;
    const char *matchName = kMatchNames[in.byte() % 2];
    options.faults = chooseFault(in.byte());
    standin::EffectInstance effect(loadedModule(), matchName, options);
    const standin::CommandResult setup = effect.globalSetup();
    if (setup.code == 0) {
        effect.paramSetup();
        for (int i = 0; i < kMaxCommands && !in.empty(); ++i) sendOne(in, effect);
        effect.globalTeardown();
    }
    fuzzCheck(effect.liveHandles() == 0, "a handle outlived tear-down");
    fuzzCheck(effect.liveStringTables() == 0, "a string table outlived tear-down");
    return 0;
}
