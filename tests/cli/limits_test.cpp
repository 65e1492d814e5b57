// Memory sizes as options take them, how many frames fit in memory at once, and
// how many threads the command takes by default.
#include <gtest/gtest.h>
#include <sched.h>

#include "cli/cli_error.h"
#include "cli/jobs/render_plan.h"
#include "cli/limits/memory_budget.h"
#include "cli/options/byte_size.h"
#include "cli/preview/frame_render.h"

namespace vozezuva::cli {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(ByteSize, UnitsArePowersOf1024) {
    const std::pair<const char *, uint64_t> cases[] = {
        {"1M", kMiB},          {"512M", 512 * kMiB},   {"4G", 4096 * kMiB},
        {"1.5G", 1536 * kMiB}, {"2GiB", 2048 * kMiB},  {"3gb", 3072 * kMiB},
        {"1048576", kMiB},     {"1T", kMiB * kMiB},
    };
    for (const auto &[text, bytes] : cases) EXPECT_EQ(parseByteSize("--memory-limit", text), bytes) << text;
}

TEST(ByteSize, RefusesWhatIsNoSize) {
    for (const char *text : {"", "G", "lots", "-1G", "0", "1K", "1048575", "inf", "nanG", "2Z", "1e30"}) {
        EXPECT_THROW(parseByteSize("--memory-limit", text), UsageError) << text;
    }
}

TEST(Seconds, PositiveUpToADay) {
    EXPECT_EQ(parseSeconds("--read-time-limit", "0.5"), 0.5);
    EXPECT_EQ(parseSeconds("--read-time-limit", "86400"), 86400.0);
    for (const char *text : {"0", "-1", "86401", "soon", "inf"}) {
        EXPECT_THROW(parseSeconds("--read-time-limit", text), UsageError) << text;
    }
}

TEST(MemoryBudget, ThreadsAreLoweredToWhatFits) {
    EXPECT_EQ(threadsForMemory(8, 100 * kMiB, 1000 * kMiB), 8);
    EXPECT_EQ(threadsForMemory(16, 100 * kMiB, 1000 * kMiB), 10);
    EXPECT_EQ(threadsForMemory(16, 2000 * kMiB, 1000 * kMiB), 1);  // never below one
    EXPECT_EQ(threadsForMemory(4, 0, 0), 4);
}

TEST(MemoryBudget, SizesReadAsAUserWritesThem) {
    EXPECT_EQ(byteText(1), "1 byte");
    EXPECT_EQ(byteText(1023), "1023 bytes");
    EXPECT_EQ(byteText(1536), "1.5 KiB");
    EXPECT_EQ(byteText(100 * kMiB), "100 MiB");
    EXPECT_EQ(byteText(UINT64_MAX), "16 EiB");
    EXPECT_GT(defaultMemoryLimit(), 0u);
    EXPECT_LE(defaultMemoryLimit(), machineMemoryBytes());
}

// Run under taskset (or in a container's CPU set) the command takes the
// processors it may use, not the machine's: more threads would only queue.
TEST(DefaultThreads, FollowTheProcessorsThisProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // this thread only
    const int threads = defaultThreadCount();
    const int bands = preview::frameBands();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(bands, 1);
    EXPECT_EQ(defaultThreadCount(), CPU_COUNT(&all));
}

}  // namespace
}  // namespace vozezuva::cli
