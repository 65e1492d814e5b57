// The suite broker and the one suite it offers, "PF Param Utils Suite" version 3,
// whose updateParamUi keeps a copy of the record's UI state per parameter.
//
// Every acquire and release is counted, failed ones too, so a test can check
// that the plug-in balances them. With faults.brokerWithoutSuite the broker
// exists but hands out no suite.
#include <cstring>
#include <string>

#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::services {

namespace {

// Compares the text and not the address, so a caller may pass its own copy of the name. The null
// test has to come first, because strcmp must not be given a null pointer.
bool isParamUtils(const char *name, int32_t version) {
    return name != nullptr && std::strcmp(name, PARAM_UTILS_SUITE_NAME) == 0 &&
           version == PARAM_UTILS_SUITE_VERSION;
}

// A null name is printed as (null), since building a std::string from a null pointer is undefined.
std::string suiteText(const char *name, int32_t version) {
    return "\"" + std::string(name != nullptr ? name : "(null)") + "\" version " +
           std::to_string(version);
}

}  // namespace

HostError acquireSuite(const char *name, int32_t version, const void **suite) {
    HostState &state = currentHostState();
    state.suiteAcquires.fetch_add(1);
    return guardService(state, "acquireSuite", [&]() -> HostError {
        // Checked first because the code below writes through this pointer. Past this point a
        // refused request leaves the caller with null, not with whatever the variable held before.
        if (suite == nullptr) {
            state.report("acquireSuite", "null suite pointer", kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        *suite = nullptr;
        // Tested before the name, so under this fault even the known suite is refused; the word
        // "injected" in the report tells that from a real mismatch.
        if (state.options.faults.brokerWithoutSuite) {
            state.report("acquireSuite", "injected: no suite " + suiteText(name, version),
                         kHostErrorUnknownSuite);
            return kHostErrorUnknownSuite;
        }
        if (!isParamUtils(name, version)) {
            state.report("acquireSuite", "no suite " + suiteText(name, version),
                         kHostErrorUnknownSuite);
            return kHostErrorUnknownSuite;
        }
        *suite = &hostParamUtilsSuite();
        return 0;
    });
}

// Checks the name and version and counts, no more. A release without an earlier acquire still
// returns 0, so an imbalance shows only in the two counters.
HostError releaseSuite(const char *name, int32_t version) {
    HostState &state = currentHostState();
    state.suiteReleases.fetch_add(1);
    return guardService(state, "releaseSuite", [&]() -> HostError {
        if (!isParamUtils(name, version)) {
            state.report("releaseSuite", "no suite " + suiteText(name, version),
                         kHostErrorUnknownSuite);
            return kHostErrorUnknownSuite;
        }
        return 0;
    });
}

HostError updateParamUi(EffectRef ref, int32_t paramId, const ParamRecord *record) {
    // A null reference leads to no instance, so its error is reported to the current host state.
    HostState &state = ref != nullptr ? stateFor(ref) : currentHostState();
    return guardService(state, "updateParamUi", [&]() -> HostError {
        if (ref == nullptr) {
            state.report("updateParamUi", "null effect reference", kHostErrorNoInstance);
            return kHostErrorNoInstance;
        }
        if (record == nullptr) {
            state.report("updateParamUi", "null record for parameter " + std::to_string(paramId),
                         kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        // Without this check the store below would take a UI state for a parameter that does not
        // exist.
        if (!state.params.has(paramId)) {
            state.report("updateParamUi", "no parameter with id " + std::to_string(paramId),
                         kHostErrorUnknownParam);
            return kHostErrorUnknownParam;
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        // Stored by value under the id, so a second update of the same parameter replaces the
        // first.
        state.uiStates[paramId] = *record;
        return 0;
    });
}

}  // namespace vozezuva::standin::services
