#include "standin/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace vozezuva::standin {

struct WorkerPool::Job {
    const std::function<void(int32_t)> *task = nullptr;
    int64_t count = 0;
    // The next task to start; 64 bits, so that every thread of the job can step
    // past the last one without wrapping.
    std::atomic<int64_t> next{0};
    int32_t seats = 0;  // workers that may still join, under the pool's mutex
    std::mutex mutex;   // guards inside; the caller waits on left
    std::condition_variable left;
    int32_t inside = 0;  // workers that joined and have not left yet
};

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int workers) {
    threads_.reserve(static_cast<std::size_t>(std::max(workers, 0)));
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            break;  // fewer workers; the callers take the rest of the tasks
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &thread : threads_) thread.join();
}

WorkerPool &WorkerPool::shared() {
    static WorkerPool pool(usableProcessors() - 1);
    return pool;
}

void WorkerPool::drain(Job &job) {
    for (;;) {
        const int64_t index = job.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= job.count) return;
        (*job.task)(static_cast<int32_t>(index));
    }
}

void WorkerPool::work() {
    for (;;) {
        Job *job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] {
                // Jobs whose tasks have all started need no one else.
                while (!queue_.empty() &&
                       queue_.front()->next.load(std::memory_order_relaxed) >=
                           queue_.front()->count) {
                    queue_.pop_front();
                }
                return stopping_ || !queue_.empty();
            });
            if (queue_.empty()) return;  // stopping with nothing queued
            job = queue_.front();
            if (--job->seats == 0) queue_.pop_front();
            std::lock_guard<std::mutex> inside(job->mutex);
            ++job->inside;
        }
        drain(*job);
        // The job's caller may return, and the job end, once this is released.
        std::lock_guard<std::mutex> lock(job->mutex);
        if (--job->inside == 0) job->left.notify_all();
    }
}

void WorkerPool::run(int32_t count, const std::function<void(int32_t)> &task, int32_t threads) {
    if (count <= 0) return;
    Job job;
    job.task = &task;
    job.count = count;
    const int32_t helpers = std::min({threads - 1, count - 1, workers()});
    if (helpers > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job.seats = helpers;
            queue_.push_back(&job);
        }
        // One call wakes every worker when the job can use them all.
        if (helpers >= workers()) {
            wake_.notify_all();
        } else {
            for (int32_t i = 0; i < helpers; ++i) wake_.notify_one();
        }
    }
    drain(job);
    if (helpers <= 0) return;
    {
        // No worker joins once the job is off the queue (a worker may have taken
        // it off already, with the last seat or as finished).
        std::lock_guard<std::mutex> lock(mutex_);
        const auto queued = std::find(queue_.begin(), queue_.end(), &job);
        if (queued != queue_.end()) queue_.erase(queued);
    }
    std::unique_lock<std::mutex> lock(job.mutex);
    job.left.wait(lock, [&job] { return job.inside == 0; });
}

}  // namespace vozezuva::standin
