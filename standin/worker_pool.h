// Threads kept for the band renderer, so that a frame does not pay for starting
// and joining a thread per band. Measured for 15 tasks that do nothing, on the
// 15-processor machine while other builds ran: starting and joining 14 threads
// 0.55 to 0.64 ms, a job on this pool 0.10 to 0.12 ms; a 1920 x 1080 Uniform
// frame in 15 bands takes about 4 ms.
//
// One pool serves the process. A job is a count of tasks and a limit on the
// threads that run them. The calling thread takes tasks too, so a job always
// finishes even when every worker is busy with other jobs (several frames split
// into bands at once, each from its own thread). Tasks are handed out one at a
// time, in order, to whichever of the job's threads is free first: a thread
// that is slowed down (another process on its processor, a slower band) takes
// fewer tasks instead of holding the others up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace vozezuva::standin {

// The processors this process may run on (its affinity mask, as taskset or a
// container sets it), at least 1.
int usableProcessors();

class WorkerPool {
public:
    // `workers` threads, started now.
    explicit WorkerPool(int workers);
    // Lets running tasks finish, then joins the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The pool of the process: one worker fewer than usableProcessors(), started
    // on first use.
    static WorkerPool &shared();

    // The worker threads that started.
    int workers() const { return static_cast<int>(threads_.size()); }

    // Runs task(0) .. task(count - 1), each once, on the calling thread and on
    // up to threads - 1 workers at a time; returns when all have returned.
    // Tasks start in index order. `task` must not throw.
    void run(int32_t count, const std::function<void(int32_t)> &task,
             int32_t threads = std::numeric_limits<int32_t>::max());

private:
    struct Job;
    void work();
    // Runs tasks of `job` until none is left to start.
    static void drain(Job &job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job *> queue_;  // jobs with tasks left and a free seat, oldest first
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vozezuva::standin
