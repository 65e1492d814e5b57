/*
 * Wraps the host's suite broker so that a failure becomes a message for the user and a
 * HOST_ERROR_SUITE result. Both functions check for a missing broker first and share
 * reportSuiteFailure, which prefers the caller's text to the fallback.
 */
#include "effect/host_suite.h"

#include "effect/text_out.h"

namespace vozezuva::effect {
namespace {

constexpr const char *kAcquireFallback = "Not able to acquire DEZO Suite.";
constexpr const char *kReleaseFallback = "Not able to release DEZO Suite.";

HostError reportSuiteFailure(const HostInput &in, HostOutput &out, const char *message,
                             const char *fallback) {
    out.outFlags |= HOST_OUT_FLAG_SHOW_MESSAGE;
    formatMessage(in, out, message != nullptr ? message : fallback);
    return HOST_ERROR_SUITE;
}

}  // namespace

// *suite is cleared first, so a host that leaves it untouched counts as having no suite and the
// caller gets no stale pointer.
HostError acquireHostSuite(const HostInput &in, HostOutput &out, const char *name,
                           int32_t version, const char *message, const void **suite) {
    *suite = nullptr;
    if (in.suites == nullptr) return reportSuiteFailure(in, out, message, kAcquireFallback);
    // Only the pointer tells whether the host has the suite.
    in.suites->acquireSuite(name, version, suite);
    if (*suite == nullptr) return reportSuiteFailure(in, out, message, kAcquireFallback);
    return HOST_ERROR_NONE;
}

HostError releaseHostSuite(const HostInput &in, HostOutput &out, const char *name,
                           int32_t version, const char *message) {
    if (in.suites == nullptr) return reportSuiteFailure(in, out, message, kReleaseFallback);
    // The outcome is not examined, so only a missing broker gives an error here.
    in.suites->releaseSuite(name, version);
    return HOST_ERROR_NONE;
}

}  // namespace vozezuva::effect
