// findHostOperation and the smoothing operation it hands out (id -2).
//
// Every lookup and every smoothing call is logged with its arguments, so tests can
// see what the plug-in asked for. The operation finds its instance through
// HostInput.effectRef. What it does to the image follows the instance's options:
// the blur of smoothing.h, the identity (grain bytes exactly as generated), or an
// injected failure that leaves the image untouched. Inside a render command it
// notes the blur's support and, in one band of a frame rendered in bands, first
// checks that the band's halo rows cover it (band_halo.h).
#include <algorithm>
#include <string>

#include "standin/band_halo.h"

#include "standin/host_services.h"
#include "standin/host_state.h"
#include "standin/smoothing.h"

namespace vozezuva::standin::services {

namespace {

constexpr int32_t kSmoothingOperationId = -2;

}  // namespace

HostError findHostOperation(EffectRef ref, int32_t quality, int32_t mode, int32_t id,
                            HostSmoothingOperation *operation) {
    HostState &state = ref != nullptr ? stateFor(ref) : currentHostState();
    return guardService(state, "findHostOperation", [&]() -> HostError {
        state.recordOperation(HostOperationRequest{quality, mode, id});
        if (operation == nullptr) {
            state.report("findHostOperation", "null operation pointer", kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        *operation = nullptr;
        if (state.options.faults.findOperationError != 0) {
            state.report("findHostOperation", "injected failure for id " + std::to_string(id),
                         state.options.faults.findOperationError);
            return state.options.faults.findOperationError;
        }
        if (id != kSmoothingOperationId) {
            state.report("findHostOperation", "no operation with id " + std::to_string(id),
                         kHostErrorUnknownOperation);
            return kHostErrorUnknownOperation;
        }
        *operation = &smoothingOperation;
        return 0;
    });
}

HostError smoothingOperation(HostInput *in, HostOutput *out, double g, const int32_t *weights,
                             int32_t level, PixelWorld *image) {
    HostState &state = in != nullptr && in->effectRef != nullptr ? stateFor(in->effectRef)
                                                                  : currentHostState();
    SmoothingCall call;
    call.g = g;
    call.level = level;
    if (weights != nullptr) {
        call.hasWeights = true;
        for (int i = 0; i < 3; ++i) call.weights[i] = weights[i];
    }
    if (image != nullptr) {
        call.width = image->width;
        call.height = image->height;
    }
    call.result = guardService(state, "smoothing", [&]() -> HostError {
        if (in == nullptr || out == nullptr || weights == nullptr || image == nullptr) {
            state.report("smoothing",
                         in == nullptr        ? "null HostInput"
                         : out == nullptr     ? "null HostOutput"
                         : weights == nullptr ? "null weights"
                                              : "null image",
                         kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        if (state.options.faults.smoothingError != 0) {
            state.report("smoothing", "injected failure", state.options.faults.smoothingError);
            return state.options.faults.smoothingError;
        }
        const int32_t support =
            state.options.smoothing == Smoothing::Identity ? 0 : smoothingSupport(g);
        BandHalo *const halo = currentBandHalo();
        if (halo != nullptr) {
            // Not a failure to report: the band renderer renders the band again
            // with the halo this records.
            halo->needed = std::max(halo->needed, support);
            if (!halo->fits(support)) return kHostErrorShortHalo;
        }
        if (state.options.smoothing == Smoothing::Identity) return 0;
        const HostError result =
            smoothColourBytes(*image, g, halo != nullptr ? halo->ownRows(image->height)
                                                         : RowSpan{0, image->height});
        if (result != 0) state.report("smoothing", "the image cannot be walked", result);
        return result;
    });
    guardService(state, "smoothing", [&]() -> HostError {
        state.recordSmoothing(call);
        return 0;
    });
    return call.result;
}

}  // namespace vozezuva::standin::services
