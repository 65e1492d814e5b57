// The function tables the host hands to the plug-in. They are constant: which
// instance a call belongs to is found by the service itself.
#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin {

const UtilityTable &hostUtilities() {
    static const UtilityTable table = {
        &services::copyImage,  &services::newHandle,  &services::disposeHandle,
        &services::findHostOperation, &services::formatText, &services::copyText,
    };
    return table;
}

const SuiteBroker &hostSuiteBroker() {
    static const SuiteBroker broker = {&services::acquireSuite, &services::releaseSuite};
    return broker;
}

const ParamUtilsSuite &hostParamUtilsSuite() {
    static const ParamUtilsSuite suite = {&services::updateParamUi};
    return suite;
}

void bindHostServices(HostInput &in, HostState &state, bool withSuites) {
    in.fetchParam = &services::fetchParam;
    in.returnParam = &services::returnParam;
    in.declareParam = &services::declareParam;
    in.loadStringTable = &services::loadStringTable;
    in.lookupString = &services::lookupString;
    in.releaseStringTable = &services::releaseStringTable;
    in.utilities = &hostUtilities();
    in.suites = withSuites ? &hostSuiteBroker() : nullptr;
    in.effectRef = state.reference();
}

}  // namespace vozezuva::standin
