// The bookkeeping behind the host services of one effect instance, and how a
// service finds it.
//
// Services that take an effect reference (fetchParam, returnParam, declareParam,
// copyImage, findHostOperation, the Param Utils suite) get the HostState from it:
// the reference is the HostState's address. The others (handles, string tables,
// text formatting, the suite broker) have no such argument; they use the state of
// the command running on the calling thread, which EffectInstance installs with a
// ScopedCommand for the length of each command (the plug-in runs a command to
// completion on the thread that sent it). A service called on a thread with no
// command running uses the process-wide state, whose module check accepts any
// module a PluginModule holds open.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/effect_host.h"
#include "standin/effect_instance.h"
#include "standin/handle_table.h"
#include "standin/host_errors.h"
#include "standin/param_store.h"
#include "standin/string_table.h"

namespace vozezuva::standin {

// How many operation requests, smoothing calls and diagnostics are kept (the
// latest ones): a long command-line render must not grow without bound.
constexpr std::size_t kHostLogLimit = 1024;

struct HostState {
    // `moduleAddress` is the load address loadStringTable must be called with;
    // null accepts any module a PluginModule holds open.
    HostState(const HostOptions &options, const void *moduleAddress);
    HostState(const HostState &) = delete;
    HostState &operator=(const HostState &) = delete;

    EffectRef reference() { return this; }

    const HostOptions &options;
    const void *moduleAddress;

    // Parameters: written by declareParam during parameter set-up only, read by
    // fetchParam from any number of render threads.
    ParamStore params;
    std::vector<ParamRecord> declared;
    std::atomic<int> declareCalls{0};
    // Every fetchParam and returnParam, counted through countFetch and
    // countReturn below.
    std::atomic<int> fetches{0};
    std::atomic<int> returns{0};

    HandleTable handles;
    std::atomic<int> untrackedDisposals{0};
    StringTableSet stringTables;

    // The smoothing support (smoothing.h) the latest render command needed, 0
    // when it did not smooth: the band renderer's first guess at how many halo
    // rows a band needs.
    std::atomic<int32_t> smoothingSupport{0};

    std::atomic<int> suiteAcquires{0};
    std::atomic<int> suiteReleases{0};

    // Under `mutex`.
    std::map<int32_t, ParamRecord> uiStates;
    std::deque<HostOperationRequest> operationRequests;
    std::deque<SmoothingCall> smoothingCalls;
    std::deque<std::string> diagnostics;
    mutable std::mutex mutex;

    // Notes a failure: "<service>: <what>: <code description>". Keeps it among the
    // diagnostics and passes it to options.onDiagnostic. Never throws.
    void report(const char *service, const std::string &what, HostError code);
    void recordOperation(const HostOperationRequest &request);
    void recordSmoothing(const SmoothingCall &call);

private:
    std::mutex callbackMutex_;
};

// The state of the command running on this thread, else the process-wide one.
HostState &currentHostState();
HostState &processHostState();
// The state an effect reference names (the process-wide one for null).
HostState &stateFor(EffectRef reference);
// The input layer record of the render running on this thread for `state`, or
// null when no render of that state runs here.
const ParamRecord *currentLayerRecord(const HostState &state);

// Count one fetchParam or returnParam of `state`. Inside a command of that
// state on this thread the count waits in the thread until the command ends:
// a render at frame 240 fetches the speed 240 times, and with a band of a frame
// on every thread, each adding to the same two atomics, those additions were
// most of a band command's fixed cost (one-row bands of a Uniform frame: 23 us a
// command on one thread, 62 us each on three at once, 78 % of it in the two
// counters).
void countFetch(HostState &state);
void countReturn(HostState &state);

// Installs `state` (and, for renders, the input layer record) as this thread's
// command for its lifetime; restores the previous one after, adding the
// fetches and returns counted meanwhile to the state's totals.
class ScopedCommand {
public:
    explicit ScopedCommand(HostState &state, const ParamRecord *layer = nullptr);
    ~ScopedCommand();
    ScopedCommand(const ScopedCommand &) = delete;
    ScopedCommand &operator=(const ScopedCommand &) = delete;

private:
    HostState *previousState_;
    const ParamRecord *previousLayer_;
    int previousFetches_;
    int previousReturns_;
};

// The error boundary of every service: no exception crosses into the module.
// Running out of memory gives kHostErrorOutOfMemory, any other exception
// kHostErrorBadArgument; both are reported under the service's name.
template <class Body>
HostError guardService(HostState &state, const char *service, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        state.report(service, "out of memory", kHostErrorOutOfMemory);
        return kHostErrorOutOfMemory;
    } catch (const std::exception &e) {
        state.report(service, e.what(), kHostErrorBadArgument);
        return kHostErrorBadArgument;
    } catch (...) {
        state.report(service, "unexpected failure", kHostErrorBadArgument);
        return kHostErrorBadArgument;
    }
}

}  // namespace vozezuva::standin
