// newHandle and disposeHandle: memory blocks the host owns on the plug-in's
// behalf. Disposing of null is ignored (code 0); disposing of a handle this host
// did not make (or already disposed of) changes nothing either, but is reported,
// counted and answered with kHostErrorBadArgument, since it means the plug-in
// lost track of its memory.
#include <string>

#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::services {

HostHandle newHandle(uint64_t size) {
    HostState &state = currentHostState();
    HostHandle handle = nullptr;
    guardService(state, "newHandle", [&]() -> HostError {
        if (state.options.faults.newHandleFails) {
            state.report("newHandle", "injected failure for " + std::to_string(size) + " bytes",
                         kHostErrorOutOfMemory);
            return kHostErrorOutOfMemory;
        }
        handle = state.handles.make(size);
        if (handle == nullptr) {
            state.report("newHandle", "no memory for " + std::to_string(size) + " bytes",
                         kHostErrorOutOfMemory);
            return kHostErrorOutOfMemory;
        }
        return 0;
    });
    return handle;
}

HostError disposeHandle(HostHandle handle) {
    HostState &state = currentHostState();
    return guardService(state, "disposeHandle", [&]() -> HostError {
        if (state.handles.dispose(handle) != HandleTable::Disposal::Untracked) return 0;
        state.untrackedDisposals.fetch_add(1);
        state.report("disposeHandle", "handle not made by this host or already disposed of",
                     kHostErrorBadArgument);
        return kHostErrorBadArgument;
    });
}

}  // namespace vozezuva::standin::services
