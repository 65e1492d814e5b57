// Threads kept for the band renderer, so that a frame does not pay for starting
// and joining a thread per band. Measured for 15 tasks that do nothing, on the
// 15-processor machine while other builds ran: starting and joining 14 threads
// 0.55 to 0.64 ms, a job on this pool 0.10 to 0.12 ms; a 1920 x 1080 Uniform
// frame in 15 bands takes about 4 ms.
//
// One pool serves the process. A job is a count of tasks; the calling thread
// takes tasks too, so a job always finishes even when every worker is busy with
// other jobs (several frames split into bands at once, each from its own thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vozezuva::standin {

class WorkerPool {
public:
    // `workers` threads, started now.
    explicit WorkerPool(int workers);
    // Lets running tasks finish, then joins the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The pool of the process: one worker fewer than the processors, started on
    // first use.
    static WorkerPool &shared();

    // Runs task(0) .. task(count - 1), each once, on the calling thread and on up
    // to count - 1 workers at a time; returns when all have returned. `task` must
    // not throw.
    void run(int32_t count, const std::function<void(int32_t)> &task);

private:
    struct Job;
    // Takes the next task of the first job with tasks left (under mutex_); a job
    // leaves the queue as its last task is taken, so no worker touches a job
    // after it has been handed out whole.
    bool claim(Job *&job, int32_t &index);
    static void finish(Job &job);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job *> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vozezuva::standin
