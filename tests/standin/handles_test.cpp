/*
 * Exercises the allocation services against a host made afresh for each test. The service calls
 * name no host, so they act on whichever one is current, and the tests read the outcome from that
 * host's live handle count, untracked disposal counter and diagnostics.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "standalone_host.h"

namespace vozezuva::standin {
namespace {

using testing::StandaloneHost;

class HandlesTest : public ::testing::Test {
protected:
    StandaloneHost host;
};

TEST_F(HandlesTest, NewHandlePointsAtAZeroedBlockAndIsTracked) {
    HostHandle a = services::newHandle(64);
    HostHandle empty = services::newHandle(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(*a, nullptr);
    const auto *bytes = static_cast<const uint8_t *>(*a);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(host.state.handles.live(), 2u);
    EXPECT_EQ(host.state.handles.sizeOf(a), 64u);
    EXPECT_EQ(services::disposeHandle(a), 0);
    EXPECT_EQ(services::disposeHandle(empty), 0);
    EXPECT_EQ(host.state.handles.live(), 0u);
    EXPECT_EQ(host.state.untrackedDisposals.load(), 0);
}

TEST_F(HandlesTest, NullIsIgnoredAndForeignHandlesAreCountedNotFreed) {
    EXPECT_EQ(services::disposeHandle(nullptr), 0);
    EXPECT_EQ(host.state.untrackedDisposals.load(), 0);

    void *block = &host;  // not host memory: freeing it would crash
    EXPECT_EQ(services::disposeHandle(&block), kHostErrorBadArgument);
    HostHandle once = services::newHandle(8);
    EXPECT_EQ(services::disposeHandle(once), 0);
    // The pointer now dangles, so it can only be compared, not followed. No newHandle call may
    // come between the two disposals: it could reuse this address and make the second one succeed.
    EXPECT_EQ(services::disposeHandle(once), kHostErrorBadArgument);  // already disposed of
    EXPECT_EQ(host.state.untrackedDisposals.load(), 2);
    EXPECT_EQ(host.state.diagnostics.size(), 2u);
}

TEST_F(HandlesTest, HandlesBelongToTheHostThatMadeThem) {
    HostHandle mine = services::newHandle(8);
    {
        StandaloneHost other;
        services::disposeHandle(mine);  // not other's
        EXPECT_EQ(other.state.untrackedDisposals.load(), 1);
    }
    // With the inner host gone, calls reach the outer one again, where the handle is still live
    // and can be released.
    EXPECT_EQ(host.state.handles.live(), 1u);
    services::disposeHandle(mine);
    EXPECT_EQ(host.state.handles.live(), 0u);
}

TEST_F(HandlesTest, InjectedOrImpossibleAllocationsGiveNull) {
    host.options.faults.newHandleFails = true;
    EXPECT_EQ(services::newHandle(8), nullptr);
    host.options.faults.newHandleFails = false;
    // The injected fault is off again, so this null comes from the size alone.
    EXPECT_EQ(services::newHandle(UINT64_MAX), nullptr);
    EXPECT_EQ(host.state.handles.live(), 0u);
}

}  // namespace
}  // namespace vozezuva::standin
