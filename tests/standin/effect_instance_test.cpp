// The effect instance against the fake module: global data carried between
// commands, parameters declared and fetched, messages, the suite, teardown on
// destruction, and renders from several threads at once.
#include "standin/effect_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vozezuva::standin {
namespace {

// The module is a fixture member, so it outlives the effects that are local to a test body and
// their destructors can still send commands to it.
class EffectInstanceTest : public ::testing::Test {
protected:
    PluginModule module{FAKE_MODULE_GOOD};
    // Reads a counter kept inside the module. Tests compare against a value taken at their own
    // start, so they do not depend on it beginning at zero.
    int teardowns() const { return *static_cast<int *>(module.symbol("fakeTeardownCount")); }
};

TEST_F(EffectInstanceTest, UnknownMatchNameIsAModuleError) {
    // The name is resolved in the constructor, so a failure leaves no instance and no destructor
    // runs.
    EXPECT_THROW(EffectInstance(module, "VARE Nothing"), ModuleError);
}

TEST_F(EffectInstanceTest, GlobalDataLivesFromSetUpToTearDown) {
    EffectInstance effect(module, "Fake Effect");
    EXPECT_EQ(effect.globalData(), nullptr);
    ASSERT_EQ(effect.globalSetup().code, 0);
    EXPECT_NE(effect.globalData(), nullptr);
    // Set-up leaves one handle and one string table alive; teardown has to bring both counts back
    // to 0 without a diagnostic.
    EXPECT_EQ(effect.liveHandles(), 1u);
    EXPECT_EQ(effect.liveStringTables(), 1u);
    // The about command reads the table through the global data handed back.
    const CommandResult about = effect.about();
    EXPECT_EQ(about.command, EFFECT_CMD_ABOUT);
    EXPECT_STREQ(about.output.returnMessage, "Fake v3");
    EXPECT_EQ(effect.globalTeardown().code, 0);
    EXPECT_EQ(effect.globalData(), nullptr);
    EXPECT_EQ(effect.liveHandles(), 0u);
    EXPECT_EQ(effect.liveStringTables(), 0u);
    EXPECT_TRUE(effect.diagnostics().empty());
}

TEST_F(EffectInstanceTest, DestructorTearsDownOnlyWhatWasSetUp) {
    const int before = teardowns();
    { EffectInstance effect(module, "Fake Effect"); }
    EXPECT_EQ(teardowns(), before);
    {
        EffectInstance effect(module, "Fake Effect");
        ASSERT_EQ(effect.globalSetup().code, 0);
    }
    EXPECT_EQ(teardowns(), before + 1);
    {
        EffectInstance effect(module, "Fake Effect");
        ASSERT_EQ(effect.globalSetup().code, 0);
        effect.globalTeardown();
    }
    // Only one more than the previous scope: after the explicit teardown, the destructor must not
    // send a second one.
    EXPECT_EQ(teardowns(), before + 2);
}

TEST_F(EffectInstanceTest, FailedSetUpKeepsNoGlobalData) {
    HostOptions options;
    options.faults.newHandleFails = true;
    const int before = teardowns();
    {
        EffectInstance effect(module, "Fake Effect", options);
        EXPECT_EQ(effect.globalSetup().code, 4);
        EXPECT_EQ(effect.globalData(), nullptr);
        // A failed set-up must leave no string table behind either, because the destructor sends
        // no teardown for it, as the unchanged count below shows.
        EXPECT_EQ(effect.liveStringTables(), 0u);
    }
    EXPECT_EQ(teardowns(), before);
}

TEST_F(EffectInstanceTest, ParamSetupDeclaresAndTranslates) {
    HostOptions options;
    options.translations = {{"fake/1", "Niveau"}};
    EffectInstance effect(module, "Fake Effect", options);
    ASSERT_EQ(effect.globalSetup().code, 0);
    const CommandResult setup = effect.paramSetup();
    ASSERT_EQ(setup.code, 0);
    // One more than the two declared records, whose ids are 1 and 2.
    EXPECT_EQ(setup.output.paramCount, 3);
    ASSERT_EQ(effect.declaredRecords().size(), 2u);
    EXPECT_STREQ(effect.declaredRecords()[0].name, "Niveau");
    EXPECT_EQ(effect.params().ids(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(effect.params().valueAt(1, 0), 0x10000);
    EXPECT_EQ(effect.params().valueAt(2, 0), 2.5);
    // Sending set-up again starts from scratch.
    ASSERT_EQ(effect.paramSetup().code, 0);
    // Still 2 rather than 4: the second set-up replaces the earlier records instead of appending
    // to them.
    EXPECT_EQ(effect.declaredRecords().size(), 2u);
}

TEST_F(EffectInstanceTest, InjectedDeclareFailureRecordsNothing) {
    HostOptions options;
    // The index counts from 0, so the first declaration succeeds and the second fails. That leaves
    // one record, no id 2, and error 33 as the command's own result.
    options.faults.declareFailsAt = 1;
    options.faults.declareError = 33;
    EffectInstance effect(module, "Fake Effect", options);
    ASSERT_EQ(effect.globalSetup().code, 0);
    const CommandResult setup = effect.paramSetup();
    EXPECT_EQ(setup.code, 33);
    EXPECT_EQ(setup.output.paramCount, 0);
    ASSERT_EQ(effect.declaredRecords().size(), 1u);
    EXPECT_FALSE(effect.params().has(2));
    ASSERT_EQ(effect.diagnostics().size(), 1u);
    EXPECT_NE(effect.diagnostics()[0].find("declareParam"), std::string::npos);
}

TEST_F(EffectInstanceTest, UiUpdateGoesThroughTheSuite) {
    EffectInstance effect(module, "Fake Effect");
    ASSERT_EQ(effect.globalSetup().code, 0);
    ASSERT_EQ(effect.paramSetup().code, 0);
    // No UI state exists for a parameter until an update has been sent for it.
    EXPECT_EQ(effect.uiState(1), nullptr);
    EXPECT_EQ(effect.updateParamUi().code, 0);
    ASSERT_NE(effect.uiState(1), nullptr);
    EXPECT_EQ(effect.uiState(1)->uiFlags, PARAM_UI_FLAG_DISABLED);
    EXPECT_EQ(effect.suiteAcquires(), 1);
    EXPECT_EQ(effect.suiteReleases(), 1);

    HostOptions noBroker;
    noBroker.faults.noSuiteBroker = true;
    EffectInstance bare(module, "Fake Effect", noBroker);
    ASSERT_EQ(bare.globalSetup().code, 0);
    ASSERT_EQ(bare.paramSetup().code, 0);
    EXPECT_EQ(bare.updateParamUi().code, HOST_ERROR_SUITE);
    // A refused acquire is not counted, so there is nothing to release.
    EXPECT_EQ(bare.suiteAcquires(), 0);
}

TEST_F(EffectInstanceTest, RenderFetchesTheLayerAndKeyframedValues) {
    // Declared before the effect because the message callback holds a reference to it.
    std::vector<std::string> shown;
    HostOptions options;
    options.onMessage = [&shown](const std::string &m) { shown.push_back(m); };
    EffectInstance effect(module, "Fake Effect", options);
    ASSERT_EQ(effect.globalSetup().code, 0);
    ASSERT_EQ(effect.paramSetup().code, 0);
    // Time 4 lies between the keys (0, 0) and (10, 100), so linear interpolation gives 40, which
    // must appear both in the message and in the last pixel of the output.
    effect.params().setKeyframes(1, {{0, 0}, {10, 100}});
    Image input(3, 2, 4);
    Image output(3, 2);
    RenderRequest request;
    request.currentTime = 4;
    const CommandResult result = effect.render(request, input, output);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.message, "value 40 layer 1 unknown 1002");
    EXPECT_EQ(shown, std::vector<std::string>{result.message});
    EXPECT_EQ(output.pixel(2, 1)[3], 40);
    EXPECT_EQ(effect.fetchCount(), 3);
    // Every one of the three fetches must have been given back by the time the render returns.
    EXPECT_EQ(effect.unbalancedFetches(), 0);
}

TEST_F(EffectInstanceTest, RendersOnSeveralThreadsStayApart) {
    EffectInstance effect(module, "Fake Effect");
    ASSERT_EQ(effect.globalSetup().code, 0);
    ASSERT_EQ(effect.paramSetup().code, 0);
    // The value equals the time over the whole range, so each render has its own expected result,
    // and one that picked up another thread's time would show it.
    effect.params().setKeyframes(1, {{0, 0}, {200, 200}});
    constexpr int kThreads = 8;
    constexpr int kRendersEach = 25;
    // Each thread writes only its own slot, so no lock is needed, and the main thread checks the
    // counts after the join.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRendersEach; ++i) {
                // Times run from 0 to 7 * 25 + 24 = 199 without repeats, which also keeps them
                // within the single output byte compared below.
                const int32_t time = t * kRendersEach + i;
                // The width differs per thread, from 4 to 11, so the renders do not share an image
                // size either.
                Image input(4 + t, 3);
                Image output(4 + t, 3);
                RenderRequest request;
                request.currentTime = time;
                const CommandResult r = effect.render(request, input, output);
                const std::string expected =
                    "value " + std::to_string(time) + " layer 1 unknown 1002";
                if (r.code != 0 || r.message != expected || output.pixel(0, 2)[1] != time) ++wrong[t];
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    // Three fetches per render over 8 * 25 renders make 600; a lost update in the shared counter
    // would leave it lower.
    EXPECT_EQ(effect.fetchCount(), 3 * kThreads * kRendersEach);
    EXPECT_EQ(effect.unbalancedFetches(), 0);
}

}  // namespace
}  // namespace vozezuva::standin
