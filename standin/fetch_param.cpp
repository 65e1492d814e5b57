// fetchParam and returnParam: a parameter's record as it stands at a time.
//
// Fetches and returns are counted (the plug-in balances every fetch), and both
// counters are atomic because renders fetch from several threads at once. The
// ParamStore is only read here; it does not change while renders run.
#include <cstring>
#include <string>

#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::services {

HostError fetchParam(EffectRef ref, int32_t index, int32_t time, int32_t /*timeStep*/,
                     uint32_t /*timeScale*/, ParamRecord *record) {
    HostState &state = ref != nullptr ? stateFor(ref) : currentHostState();
    state.fetches.fetch_add(1, std::memory_order_relaxed);
    return guardService(state, "fetchParam", [&]() -> HostError {
        if (record == nullptr) {
            state.report("fetchParam", "null record for index " + std::to_string(index),
                         kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        std::memset(record, 0, sizeof(*record));
        if (ref == nullptr) {
            state.report("fetchParam", "null effect reference", kHostErrorNoInstance);
            return kHostErrorNoInstance;
        }
        if (index == 0) {
            // The input layer: the value part is the image of the running render.
            if (const ParamRecord *layer = currentLayerRecord(state)) *record = *layer;
            return 0;
        }
        if (!state.params.has(index)) {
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
    state.returns.fetch_add(1, std::memory_order_relaxed);
    if (record == nullptr) {
        state.report("returnParam", "null record", kHostErrorBadArgument);
        return kHostErrorBadArgument;
    }
    return 0;
}

}  // namespace vozezuva::standin::services
