// declareParam: the plug-in appends its parameters one by one at parameter
// set-up. Each record is copied during the call into the declared list (exactly
// as received) and into the ParamStore, where its value becomes the constant.
//
// Fault injection counts every call of this instance: the call numbered
// faults.declareFailsAt (from 0) returns faults.declareError and records nothing.
#include <string>

#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::services {

HostError declareParam(EffectRef ref, int32_t index, const ParamRecord *record) {
    HostState &state = ref != nullptr ? stateFor(ref) : currentHostState();
    return guardService(state, "declareParam", [&]() -> HostError {
        if (ref == nullptr) {
            state.report("declareParam", "null effect reference", kHostErrorNoInstance);
            return kHostErrorNoInstance;
        }
        const int call = state.declareCalls.fetch_add(1);
        if (call == state.options.faults.declareFailsAt) {
            state.report("declareParam", "injected failure of call " + std::to_string(call),
                         state.options.faults.declareError);
            return state.options.faults.declareError;
        }
        if (record == nullptr) {
            state.report("declareParam", "null record", kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        if (index != -1) {
            state.report("declareParam",
                         "parameter " + std::to_string(record->id) + " declared at index " +
                             std::to_string(index) + " (only -1, append, is allowed)",
                         kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        state.declared.push_back(*record);
        state.params.declare(*record);
        return 0;
    });
}

}  // namespace vozezuva::standin::services
