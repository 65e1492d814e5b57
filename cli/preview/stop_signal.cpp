/*
 * Blocks the stop signals and collects them with sigwait, so the thread that calls wait receives
 * them as ordinary return values.
 */
#include "cli/preview/stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace vozezuva::cli::preview {
namespace {

// SIGUSR1 is how wake() ends the wait.
sigset_t waitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&set, signal);
    return set;
}

}  // namespace

StopSignal::StopSignal() {
    const sigset_t set = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int StopSignal::wait() {
    const sigset_t set = waitedSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    return signal == SIGUSR1 ? 0 : signal;
}

// While SIGUSR1 is blocked it stays pending until sigwait takes it, so a wake() before wait() is
// not lost.
void StopSignal::wake() { kill(getpid(), SIGUSR1); }

}  // namespace vozezuva::cli::preview
