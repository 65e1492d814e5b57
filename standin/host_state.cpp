/*
 * Finds the state a host service call belongs to and keeps that state's logs and counts.
 * Thread-local variables describe the command running on the calling thread; ScopedCommand saves
 * the previous values, installs its own and puts the old ones back, so commands can nest. Fetches
 * and returns of the running command gather in the thread and reach the state's atomics when the
 * scope ends.
 */
#include "standin/host_state.h"

namespace vozezuva::standin {

namespace {

thread_local HostState *tCommandState = nullptr;
thread_local const ParamRecord *tLayerRecord = nullptr;
// Fetches and returns of tCommandState's command not yet in its totals.
thread_local int tFetches = 0;
thread_local int tReturns = 0;

template <class T>
void appendBounded(std::deque<T> &log, T entry) {
    // The caller holds the state's mutex. Dropping first keeps the limit: at 1024 entries the
    // oldest goes, then the new one makes 1024 again.
    if (log.size() >= kHostLogLimit) log.pop_front();
    log.push_back(std::move(entry));
}

}  // namespace

HostState::HostState(const HostOptions &hostOptions, const void *module)
    : options(hostOptions), moduleAddress(module) {}

void HostState::report(const char *service, const std::string &what, HostError code) {
    try {
        std::string line = std::string(service) + ": " + what + ": " + describeHostError(code);
        {
            std::lock_guard<std::mutex> lock(mutex);
            appendBounded(diagnostics, line);
        }
        // `mutex` is already released here, so the callback may take it to read the logs;
        // callbackMutex_ runs this state's callbacks one at a time.
        if (options.onDiagnostic) {
            std::lock_guard<std::mutex> lock(callbackMutex_);
            options.onDiagnostic(line);
        }
    } catch (...) {
        // A diagnostic that cannot be recorded must not turn into a second failure.
    }
}

void HostState::recordOperation(const HostOperationRequest &request) {
    std::lock_guard<std::mutex> lock(mutex);
    appendBounded(operationRequests, request);
}

void HostState::recordSmoothing(const SmoothingCall &call) {
    std::lock_guard<std::mutex> lock(mutex);
    appendBounded(smoothingCalls, call);
}

HostState &processHostState() {
    // Declared before the state, which keeps a reference to it, so it is destroyed later.
    static const HostOptions defaults;
    static HostState state(defaults, nullptr);
    return state;
}

HostState &currentHostState() {
    return tCommandState != nullptr ? *tCommandState : processHostState();
}

HostState &stateFor(EffectRef reference) {
    return reference != nullptr ? *static_cast<HostState *>(reference) : processHostState();
}

const ParamRecord *currentLayerRecord(const HostState &state) {
    return tCommandState == &state ? tLayerRecord : nullptr;
}

void countFetch(HostState &state) {
    if (tCommandState == &state) {
        ++tFetches;
    } else {
        state.fetches.fetch_add(1, std::memory_order_relaxed);
    }
}

void countReturn(HostState &state) {
    if (tCommandState == &state) {
        ++tReturns;
    } else {
        state.returns.fetch_add(1, std::memory_order_relaxed);
    }
}

ScopedCommand::ScopedCommand(HostState &state, const ParamRecord *layer)
    : previousState_(tCommandState),
      previousLayer_(tLayerRecord),
      previousFetches_(tFetches),
      previousReturns_(tReturns) {
    tCommandState = &state;
    tLayerRecord = layer;
    tFetches = 0;
    tReturns = 0;
}

ScopedCommand::~ScopedCommand() {
    // Must precede the restore, while tCommandState is still this command's. If the outer command
    // had 3 fetches and this one made 2, 2 are added here and tFetches returns to 3.
    if (tFetches != 0) tCommandState->fetches.fetch_add(tFetches, std::memory_order_relaxed);
    if (tReturns != 0) tCommandState->returns.fetch_add(tReturns, std::memory_order_relaxed);
    tCommandState = previousState_;
    tLayerRecord = previousLayer_;
    tFetches = previousFetches_;
    tReturns = previousReturns_;
}

}  // namespace vozezuva::standin
