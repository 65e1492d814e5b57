// Stops the preview on SIGINT (and SIGTERM, SIGHUP) in ordinary code rather
// than in a signal handler: the signals are blocked in every thread and the main
// thread waits for them, so the server can finish its requests, the effect gets
// its tear-down and the command exits 0.
#pragma once

namespace vozezuva::cli::preview {

class StopSignal {
public:
    // Blocks the signals. Make it before any other thread starts, so that all
    // of them inherit the mask.
    StopSignal();

    // Waits until a stop signal arrives, or wake() is called. Returns the
    // signal, or 0 for wake().
    int wait();

    // Ends a wait() from any thread (when the server ends by itself).
    static void wake();
};

}  // namespace vozezuva::cli::preview
