/*
 * Counts finished frames and redraws one terminal line from the average rate since construction,
 * with one mutex guarding the count and the drawn flag.
 */
#include "cli/jobs/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace vozezuva::cli {

ProgressLine::ProgressLine(int total)
    : total_(total), enabled_(::isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {
    if (enabled_) draw();
}

ProgressLine::~ProgressLine() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) std::fputc('\n', stderr);
}

void ProgressLine::frameDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (enabled_) draw();
}

void ProgressLine::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
}

// Callers hold mutex_, except the constructor, which no other thread can see yet. With 25 of 100
// frames done after 10 seconds the rate is 2.5, the 75 left take 30 seconds, and the line shows
// 0:30.
void ProgressLine::draw() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0.0 ? done_ / seconds : 0.0;
    char left[32] = "--:--";
    if (done_ > 0 && rate > 0.0) {
        const long remaining = static_cast<long>((total_ - done_) / rate + 0.5);
        std::snprintf(left, sizeof left, "%ld:%02ld", remaining / 60, remaining % 60);
    }
    std::fprintf(stderr, "\r\033[K%d/%d frames  %.1f fps  %s left", done_, total_, rate, left);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace vozezuva::cli
