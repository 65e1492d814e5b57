#include "effect/grain_size_ui.h"

#include "effect/host_suite.h"
#include "effect/params.h"
#include "effect/string_table.h"

namespace vozezuva::effect {
namespace {

// The first noise type that uses the grain size (Grain); the smooth kinds above
// it use it too.
constexpr int32_t kFirstGrainSizedNoise = 3;

}  // namespace

HostError updateGrainSizeUi(const HostInput &in, HostOutput &out, ParamRecord **params) {
    const int32_t noiseType = params[kNoise]->u.popup.value;

    // The messages are the table's texts; when it yields none, the suite routines
    // fall back on their own built-in texts, not on the entries' defaults.
    const void *suite = nullptr;
    const HostError acquired =
        acquireHostSuite(in, out, PARAM_UTILS_SUITE_NAME, PARAM_UTILS_SUITE_VERSION,
                         hostText(in, Text::AcquireSuiteFailed), &suite);
    if (acquired == HOST_ERROR_NONE) {
        ParamRecord grainSize = *params[kGrainSize];
        // The whole field is replaced: no other UI bit survives.
        grainSize.uiFlags = noiseType < kFirstGrainSizedNoise ? PARAM_UI_FLAG_DISABLED : 0;
        static_cast<const ParamUtilsSuite *>(suite)->updateParamUi(in.effectRef, kGrainSize,
                                                                   &grainSize);
    }
    // Released in every case, also after a failed acquisition.
    releaseHostSuite(in, out, PARAM_UTILS_SUITE_NAME, PARAM_UTILS_SUITE_VERSION,
                     hostText(in, Text::ReleaseSuiteFailed));
    out.outFlags |= HOST_OUT_FLAG_REFRESH_UI;
    return HOST_ERROR_NONE;
}

}  // namespace vozezuva::effect
