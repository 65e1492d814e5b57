// fetchParam and returnParam called directly: what a failed fetch leaves in
// the record, what a good one writes, and that every call is counted, inside a
// command (counted as the command ends) and outside one.
#include <gtest/gtest.h>

#include <cstring>

#include "standalone_host.h"

namespace vozezuva::standin {
namespace {

using testing::StandaloneHost;

ParamRecord filled() {
    ParamRecord record;
    std::memset(&record, 0xAB, sizeof record);
    return record;
}

bool cleared(const ParamRecord &record) {
    ParamRecord zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

TEST(FetchParamTest, FailedFetchesLeaveTheRecordCleared) {
    StandaloneHost host;
    const EffectRef ref = host.state.reference();
    ParamRecord record = filled();
    EXPECT_EQ(services::fetchParam(ref, 9, 0, 1, 24, &record), kHostErrorUnknownParam);
    EXPECT_TRUE(cleared(record));
    record = filled();
    EXPECT_EQ(services::fetchParam(nullptr, 1, 0, 1, 24, &record), kHostErrorNoInstance);
    EXPECT_TRUE(cleared(record));
    // The input layer outside a render: an empty record.
    record = filled();
    EXPECT_EQ(services::fetchParam(ref, 0, 0, 1, 24, &record), 0);
    EXPECT_TRUE(cleared(record));
}

TEST(FetchParamTest, AGoodFetchWritesTheWholeRecordAtItsTime) {
    StandaloneHost host;
    ParamRecord declared{};
    declared.id = 3;
    declared.type = PARAM_TYPE_FIXED_SLIDER;
    std::strcpy(declared.name, "Speed");
    host.state.params.declare(declared);
    host.state.params.setKeyframes(3, {{0, 0.0}, {10, 1000.0}});
    ParamRecord record = filled();
    ASSERT_EQ(services::fetchParam(host.state.reference(), 3, 4, 1, 24, &record), 0);
    ParamRecord expected = declared;
    expected.u.fixedSlider.value = 400;
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
}

TEST(FetchParamTest, CallsAreCountedInsideAndOutsideCommands) {
    const HostOptions options;
    HostState state(options, nullptr);
    ParamRecord record{};
    {
        ScopedCommand command(state);
        for (int i = 0; i < 5; ++i) services::fetchParam(state.reference(), 0, 0, 1, 24, &record);
        for (int i = 0; i < 4; ++i) services::returnParam(state.reference(), &record);
    }
    EXPECT_EQ(state.fetches.load(), 5);
    EXPECT_EQ(state.returns.load(), 4);
    // With no command of this state running on the thread.
    services::fetchParam(state.reference(), 0, 0, 1, 24, &record);
    services::returnParam(state.reference(), &record);
    EXPECT_EQ(state.fetches.load(), 6);
    EXPECT_EQ(state.returns.load(), 5);
}

}  // namespace
}  // namespace vozezuva::standin
