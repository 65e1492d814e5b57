// The progress line of a render on standard error: frames done, frames per
// second and the time left, redrawn in place. Shown only when standard error is
// a terminal, so logs and pipes stay quiet. Safe to call from several threads.
#pragma once

#include <chrono>
#include <mutex>

namespace vozezuva::cli {

class ProgressLine {
public:
    explicit ProgressLine(int total);
    ~ProgressLine();  // ends the line if one was drawn

    void frameDone();
    // Clears the line so that a message can be printed on a line of its own.
    void clear();

private:
    void draw();

    const int total_;
    const bool enabled_;
    int done_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
};

}  // namespace vozezuva::cli
