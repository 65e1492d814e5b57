#include "effect/dispatcher.h"

#include <cstdint>
#include <new>

#include "effect/global_data.h"
#include "effect/grain_size_ui.h"
#include "effect/params.h"
#include "effect/string_table.h"
#include "render/render_frame.h"

namespace vozezuva::effect {
namespace {

// The version the about text shows: "%ld.%ld" takes these two.
constexpr int32_t kAboutMajor = 1;
constexpr int32_t kAboutMinor = 0;

HostError about(const HostInput &in, HostOutput &out) {
    // The format has been checked to hold exactly the two conversions given here.
    in.utilities->formatText(out.returnMessage, aboutFormat(in), kAboutMajor, kAboutMinor);
    return HOST_ERROR_NONE;
}

}  // namespace

HostError dispatchCommand(EffectCommand command, HostInput *in, HostOutput *out,
                          ParamRecord **params, bool fixedPointParams,
                          PixelWorld *output) noexcept {
    try {
        switch (static_cast<uint32_t>(command)) {
        case EFFECT_CMD_ABOUT:
            return about(*in, *out);
        case EFFECT_CMD_GLOBAL_SETUP:
            return globalSetup(*in, *out, fixedPointParams);
        case EFFECT_CMD_GLOBAL_TEARDOWN:
            return globalTeardown(*in, *out);
        case EFFECT_CMD_PARAM_SETUP:
            return setupParams(*in, *out, params, fixedPointParams);
        case EFFECT_CMD_RENDER:
            return render::renderFrame(*in, *out, params, fixedPointParams, *output);
        case EFFECT_CMD_UPDATE_PARAM_UI:
        case EFFECT_CMD_UPDATE_PARAM_UI_2:
            return updateGrainSizeUi(*in, *out, params);
        default:
            return HOST_ERROR_NONE;
        }
    } catch (const std::bad_alloc &) {
        return HOST_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        // Nothing below throws anything else; should it ever, the host still gets
        // a code instead of an unwound stack.
        return HOST_ERROR_OUT_OF_MEMORY;
    }
}

}  // namespace vozezuva::effect
