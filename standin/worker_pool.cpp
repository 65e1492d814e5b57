#include "standin/worker_pool.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace vozezuva::standin {

struct WorkerPool::Job {
    const std::function<void(int32_t)> *task = nullptr;
    int32_t count = 0;
    int32_t next = 0;  // under the pool's mutex
    std::mutex mutex;  // guards done; the caller waits on finished
    std::condition_variable finished;
    int32_t done = 0;
};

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
    static WorkerPool pool(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1);
    return pool;
}

bool WorkerPool::claim(Job *&job, int32_t &index) {
    if (queue_.empty()) return false;
    job = queue_.front();
    index = job->next++;
    if (job->next == job->count) queue_.pop_front();
    return true;
}

void WorkerPool::finish(Job &job) {
    std::lock_guard<std::mutex> lock(job.mutex);
    if (++job.done == job.count) job.finished.notify_all();
}

void WorkerPool::work() {
    for (;;) {
        Job *job = nullptr;
        int32_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (!claim(job, index)) return;  // stopping with nothing queued
        }
        (*job->task)(index);
        finish(*job);
    }
}

void WorkerPool::run(int32_t count, const std::function<void(int32_t)> &task) {
    if (count <= 0) return;
    Job job;
    job.task = &task;
    job.count = count;
    job.next = 1;  // task 0 is the caller's
    if (count > 1) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(&job);
        }
        for (int32_t i = 1; i < count; ++i) wake_.notify_one();
    }
    task(0);
    finish(job);
    // Take this job's tasks that no worker has taken yet.
    for (;;) {
        int32_t index = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job.next >= job.count) break;
            index = job.next++;
            if (job.next == job.count) queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
        }
        task(index);
        finish(job);
    }
    std::unique_lock<std::mutex> lock(job.mutex);
    job.finished.wait(lock, [&job] { return job.done == job.count; });
}

}  // namespace vozezuva::standin
