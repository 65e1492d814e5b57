// The band renderer's worker pool: every task of a job runs exactly once, jobs
// from several threads at once all finish, a pool without workers leaves every
// task to the caller, and a job never runs on more threads than it allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "standin/worker_pool.h"

namespace vozezuva::standin {
namespace {

struct PoolCase {
    int workers;
    int callers;  // threads submitting jobs at once
    int32_t count;
    int32_t threads = 1000;  // the limit each job is run with
};

class WorkerPoolRuns : public ::testing::TestWithParam<PoolCase> {};

TEST_P(WorkerPoolRuns, EveryTaskOnce) {
    const PoolCase c = GetParam();
    WorkerPool pool(c.workers);
    std::vector<std::vector<std::atomic<int>>> runs(static_cast<std::size_t>(c.callers));
    for (auto &perCaller : runs) perCaller = std::vector<std::atomic<int>>(std::size_t(c.count));
    std::vector<std::thread> callers;
    for (int caller = 0; caller < c.callers; ++caller) {
        callers.emplace_back([&, caller] {
            for (int job = 0; job < 20; ++job) {
                pool.run(
                    c.count, [&](int32_t i) { runs[std::size_t(caller)][std::size_t(i)]++; },
                    c.threads);
            }
        });
    }
    for (std::thread &t : callers) t.join();
    for (const auto &perCaller : runs)
        for (const std::atomic<int> &n : perCaller) EXPECT_EQ(n.load(), 20);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WorkerPoolRuns,
                         ::testing::Values(PoolCase{0, 1, 5}, PoolCase{3, 1, 1},
                                           PoolCase{3, 1, 40}, PoolCase{4, 6, 7},
                                           PoolCase{14, 3, 5}, PoolCase{2, 4, 0},
                                           PoolCase{6, 1, 50, 3}, PoolCase{6, 3, 17, 1},
                                           PoolCase{3, 2, 9, 0}),
                         [](const auto &info) {
                             return "Workers" + std::to_string(info.param.workers) + "_Callers" +
                                    std::to_string(info.param.callers) + "_Tasks" +
                                    std::to_string(info.param.count) + "_Threads" +
                                    std::to_string(std::min(info.param.threads, 99));
                         });

// A job's tasks can run at the same time on different threads: a job of two
// tasks that wait for each other finishes.
TEST(WorkerPool, TasksOfOneJobRunAtOnce) {
    WorkerPool pool(1);
    std::atomic<int> arrived{0};
    pool.run(2, [&](int32_t) {
        arrived++;
        while (arrived.load() < 2) std::this_thread::yield();
    });
    EXPECT_EQ(arrived.load(), 2);
}

// A job limited to N threads has at most N of its tasks running at any moment,
// however many workers are idle.
TEST(WorkerPool, AJobRunsOnAtMostItsThreads) {
    WorkerPool pool(8);
    for (int32_t threads : {1, 2, 5}) {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        pool.run(
            40,
            [&](int32_t) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --running;
            },
            threads);
        EXPECT_LE(most.load(), threads);
    }
}

}  // namespace
}  // namespace vozezuva::standin
