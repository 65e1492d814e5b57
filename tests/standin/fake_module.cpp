// A minimal effect module for testing the stand-in host on its own. Built in
// several variants (see CMakeLists.txt) that break the loader in one way each.
// The good variant registers "Fake Effect" with entry point fakeEntry and uses
// the host services the way an effect does:
//
//   global set-up   loads a two-entry string table, keeps it in an 8-byte handle
//   tear-down       releases both and counts itself in fakeTeardownCount
//   about           formats entry 0 ("Fake v%ld") with 3
//   param set-up    declares id 1 (fixed slider, 0x10000) and 2 (float, 2.5)
//   UI update       gives parameter 1 the UI flags 32 through the Param Utils suite
//   render          fetches the layer, parameter 1 at currentTime and parameter 9,
//                   fills the output with the low byte of parameter 1 and reports
//                   "value V layer L unknown E" (L is 1 when the fetched layer is
//                   the input image) with out flag 0x100
#include <dlfcn.h>

#include <cstdint>
#include <cstring>

#include "host/effect_host.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) int fakeTeardownCount = 0;
}

namespace {

StringTableSlot gSlots[] = {
    {"fake/0=Fake v%ld", {0, 0, 0}},
    {"fake/1=Level", {0, 0, 0}},
    {nullptr, {~0ull, ~0ull, 0}},
};
StringTableDescriptor gDescriptor = {"FAKE", 3, gSlots, 0};

const void *ownLoadAddress() {
    Dl_info info{};
    dladdr(reinterpret_cast<void *>(&ownLoadAddress), &info);
    return info.dli_fbase;
}

void *tableOf(const HostInput *in) { return in->globalData ? *static_cast<void **>(*in->globalData) : nullptr; }

HostError globalSetup(HostInput *in, HostOutput *out) {
    void *slot = &gDescriptor;
    HostError error = in->loadStringTable(&slot, 4179, ownLoadAddress());
    if (error != 0) return error;
    HostHandle handle = in->utilities->newHandle(8);
    if (handle == nullptr) {
        in->releaseStringTable(&slot);
        return 4;
    }
    *static_cast<void **>(*handle) = slot;
    in->globalData = out->globalData = handle;
    return 0;
}

HostError globalTeardown(HostInput *in, HostOutput *out) {
    void *slot = tableOf(in);
    in->releaseStringTable(&slot);
    in->utilities->disposeHandle(in->globalData);
    in->globalData = out->globalData = nullptr;
    ++fakeTeardownCount;
    return 0;
}

HostError paramSetup(HostInput *in, HostOutput *out) {
    ParamRecord record;
    std::memset(&record, 0, sizeof record);
    record.id = 1;
    record.type = PARAM_TYPE_FIXED_SLIDER;
    in->utilities->copyText(record.name, in->lookupString(tableOf(in), 1, 0, 0));
    record.u.fixedSlider.value = record.u.fixedSlider.defaultValue = 0x10000;
    if (HostError error = in->declareParam(in->effectRef, -1, &record)) return error;
    std::memset(&record, 0, sizeof record);
    record.id = 2;
    record.type = PARAM_TYPE_FLOAT_SLIDER;
    record.u.floatSlider.value = 2.5;
    if (HostError error = in->declareParam(in->effectRef, -1, &record)) return error;
    out->paramCount = 3;
    return 0;
}

HostError updateUi(HostInput *in, ParamRecord **params) {
    if (in->suites == nullptr) return HOST_ERROR_SUITE;
    const void *suite = nullptr;
    in->suites->acquireSuite(PARAM_UTILS_SUITE_NAME, PARAM_UTILS_SUITE_VERSION, &suite);
    if (suite != nullptr) {
        ParamRecord copy = *params[1];
        copy.uiFlags = PARAM_UI_FLAG_DISABLED;
        static_cast<const ParamUtilsSuite *>(suite)->updateParamUi(in->effectRef, 1, &copy);
    }
    in->suites->releaseSuite(PARAM_UTILS_SUITE_NAME, PARAM_UTILS_SUITE_VERSION);
    return 0;
}

HostError render(HostInput *in, HostOutput *out, ParamRecord **params, PixelWorld *output) {
    ParamRecord record;
    in->fetchParam(in->effectRef, 0, in->currentTime, 0, in->timeScale, &record);
    const int32_t layerMatches = record.u.layer.pixels == params[0]->u.layer.pixels &&
                                 record.u.layer.width == params[0]->u.layer.width;
    in->returnParam(in->effectRef, &record);
    in->fetchParam(in->effectRef, 1, in->currentTime, 0, in->timeScale, &record);
    const int32_t value = record.u.fixedSlider.value;
    in->returnParam(in->effectRef, &record);
    const HostError unknown = in->fetchParam(in->effectRef, 9, in->currentTime, 0, in->timeScale, &record);
    in->returnParam(in->effectRef, &record);
    for (int32_t y = 0; y < output->height; ++y) {
        uint8_t *row = output->pixels + static_cast<int64_t>(output->rowBytes) * y;
        std::memset(row, value & 0xFF, static_cast<std::size_t>(output->width) * 4);
    }
    out->outFlags |= HOST_OUT_FLAG_SHOW_MESSAGE;
    return in->utilities->formatText(out->returnMessage, "value %ld layer %ld unknown %ld", value,
                                     layerMatches, unknown);
}

}  // namespace

FAKE_EXPORT HostError fakeEntry(EffectCommand command, HostInput *in, HostOutput *out,
                                ParamRecord **params, PixelWorld *output, void *) {
    switch (command) {
        case EFFECT_CMD_ABOUT:
            return in->utilities->formatText(out->returnMessage, in->lookupString(tableOf(in), 0, 0, 0), 3);
        case EFFECT_CMD_GLOBAL_SETUP: return globalSetup(in, out);
        case EFFECT_CMD_GLOBAL_TEARDOWN: return globalTeardown(in, out);
        case EFFECT_CMD_PARAM_SETUP: return paramSetup(in, out);
        case EFFECT_CMD_UPDATE_PARAM_UI: return updateUi(in, params);
        case EFFECT_CMD_RENDER: return render(in, out, params, output);
        default: return 0;
    }
}

#ifndef FAKE_WITHOUT_DATA_ENTRY
FAKE_EXPORT HostError PluginDataEntryFunction(void *hostPointer, RegistrationCallback callback) {
#ifdef FAKE_REFUSES
    (void)hostPointer;
    (void)callback;
    return 7;
#else
#ifdef FAKE_MISSING_ENTRY
    const char *entryPoint = "notExported";
#else
    const char *entryPoint = "fakeEntry";
#endif
    return callback(hostPointer, "fake/name=Fake Effect", "Fake Effect", "fake/category=Tests",
                    entryPoint, EFFECT_KIND_CODE, 13, 21, 5);
#endif
}
#endif
