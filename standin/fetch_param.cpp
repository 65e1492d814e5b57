// fetchParam and returnParam: a parameter's record as it stands at a time.
//
// Fetches and returns are counted (the plug-in balances every fetch) through
// countFetch and countReturn (host_state.h), which keep a command's counts in
// its thread until it ends, since renders fetch from several threads at once.
// The ParamStore is only read here; it does not change while renders run.
#include <cstring>
#include <string>

#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::services {

HostError fetchParam(EffectRef ref, int32_t index, int32_t time, int32_t /*timeStep*/,
                     uint32_t /*timeScale*/, ParamRecord *record) {
    HostState &state = ref != nullptr ? stateFor(ref) : currentHostState();
    countFetch(state);
    return guardService(state, "fetchParam", [&]() -> HostError {
        if (record == nullptr) {
            state.report("fetchParam", "null record for index " + std::to_string(index),
                         kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        // A failed fetch leaves the record cleared; a successful one writes it
        // whole, so it is not cleared first: a render fetches the speed at every
        // frame up to its own, and clearing 144 bytes each time was about half a
        // one-row Uniform band's host time (23 -> 11 us a command, one core).
        const auto clear = [record] { std::memset(record, 0, sizeof(*record)); };
        if (ref == nullptr) {
            clear();
            state.report("fetchParam", "null effect reference", kHostErrorNoInstance);
            return kHostErrorNoInstance;
        }
        if (index == 0) {
            // The input layer: the value part is the image of the running render.
            if (const ParamRecord *layer = currentLayerRecord(state)) {
                *record = *layer;
            } else {
                clear();
            }
            return 0;
        }
        if (!state.params.has(index)) {
            clear();
            state.report("fetchParam", "no parameter with index " + std::to_string(index),
                         kHostErrorUnknownParam);
            return kHostErrorUnknownParam;
        }
        *record = state.params.recordAt(index, time);
        return 0;
    });
}

HostError returnParam(EffectRef ref, ParamRecord *record) {
    HostState &state = ref != nullptr ? stateFor(ref) : currentHostState();
    countReturn(state);
    if (record == nullptr) {
        state.report("returnParam", "null record", kHostErrorBadArgument);
        return kHostErrorBadArgument;
    }
    return 0;
}

}  // namespace vozezuva::standin::services
