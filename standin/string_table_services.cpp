// loadStringTable, lookupString and releaseStringTable.
//
// On entry to loadStringTable the slot holds the module's descriptor; on success
// the host replaces it with the reference of its own copy of the table, which
// lookupString reads and releaseStringTable frees. A slot that still holds the
// descriptor (a failed load) or null is not a table, and releasing it does
// nothing. Releasing writes null into the slot, so a second release of the same
// slot is harmless.
//
// The caller must be the loaded module: `module` is compared with its load
// address. The descriptor's host words are left alone.
#include <sstream>
#include <string>

#include "standin/host_services.h"
#include "standin/host_state.h"
#include "standin/loaded_modules.h"

namespace vozezuva::standin::services {

namespace {

std::string addressText(const void *address) {
    std::ostringstream text;
    text << address;
    return text.str();
}

}  // namespace

HostError loadStringTable(void **slot, int32_t /*id*/, const void *module) {
    HostState &state = currentHostState();
    return guardService(state, "loadStringTable", [&]() -> HostError {
        if (slot == nullptr) {
            state.report("loadStringTable", "null slot", kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        const HostFaults &faults = state.options.faults;
        if (faults.loadStringTableError != 0) {
            if (faults.clearSlotOnLoadFailure) *slot = nullptr;
            state.report("loadStringTable", "injected failure", faults.loadStringTableError);
            return faults.loadStringTableError;
        }
        const bool fromModule = state.moduleAddress != nullptr ? module == state.moduleAddress
                                                               : isLoadedModuleAddress(module);
        if (!fromModule) {
            state.report("loadStringTable",
                         "module address " + addressText(module) + " is not the loaded module's",
                         kHostErrorWrongModule);
            return kHostErrorWrongModule;
        }
        std::string problem;
        auto table = StringTable::fromDescriptor(static_cast<const StringTableDescriptor *>(*slot),
                                                 state.options.translations, &problem);
        if (table == nullptr) {
            state.report("loadStringTable", problem, kHostErrorBadStringTable);
            return kHostErrorBadStringTable;
        }
        *slot = state.stringTables.add(std::move(table));
        return 0;
    });
}

const char *lookupString(void *table, int32_t index, int32_t /*reserved1*/,
                         int32_t /*reserved2*/) {
    HostState &state = currentHostState();
    const char *text = nullptr;
    guardService(state, "lookupString", [&]() -> HostError {
        const StringTable *found = state.stringTables.find(table);
        if (found == nullptr) {
            state.report("lookupString", "no live table at " + addressText(table),
                         kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        if (state.options.faults.noStringTexts) return 0;  // a live table without texts
        text = found->displayText(index);
        return 0;
    });
    return text;
}

HostError releaseStringTable(void **slot) {
    HostState &state = currentHostState();
    return guardService(state, "releaseStringTable", [&]() -> HostError {
        if (slot == nullptr) {
            state.report("releaseStringTable", "null slot", kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        if (*slot != nullptr && state.stringTables.release(*slot)) *slot = nullptr;
        return 0;
    });
}

}  // namespace vozezuva::standin::services
