// Grain Size is greyed out unless the noise type uses it; suite failures are
// reported but never fail the UI update.
#include <gtest/gtest.h>

#include <string>

#include "support/loaded_module.h"

namespace vozezuva {
namespace {

using standin::EffectInstance;
using standin::HostOptions;

class GrainSizeUiTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(GrainSizeUiTest, GreysOutForUniformAndSquaredOnly) {
    const int32_t noiseType = GetParam();
    for (const char *variant : {testing::kFixedVariant, testing::kFloatVariant}) {
        EffectInstance fx(testing::loadedModule(), variant);
        ASSERT_EQ(fx.globalSetup().code, 0);
        ASSERT_EQ(fx.paramSetup().code, 0);
        fx.params().setConstant(1, noiseType);
        for (EffectCommand command : {EFFECT_CMD_UPDATE_PARAM_UI, EFFECT_CMD_UPDATE_PARAM_UI_2}) {
            const standin::CommandResult r = fx.updateParamUi(command);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.output.outFlags, 0x20000u);
            const ParamRecord *state = fx.uiState(5);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->uiFlags, noiseType < 3 ? 32 : 0) << variant;
            EXPECT_EQ(state->id, 5);
            EXPECT_EQ(state->u.fixedSlider.value, 0x10000);
        }
        EXPECT_EQ(fx.suiteAcquires(), 2);
        EXPECT_EQ(fx.suiteReleases(), 2);
    }
}

// Every value the host may store: the popup's three, the smooth kinds, and beyond.
INSTANTIATE_TEST_SUITE_P(NoiseTypes, GrainSizeUiTest,
                         ::testing::Values(-1, 0, 1, 2, 3, 4, 5, 6, 7, 8),
                         [](const auto &info) {
                             return "Type" + std::to_string(info.param + 1) + "Minus1";
                         });

struct SuiteFaultCase {
    const char *name;
    bool noBroker;           // both routines fail: the release message replaces the acquire one
    bool noTexts;            // the host's table yields no text for any entry
    const char *message;
    int releases;            // releaseSuite is called even after a failed acquisition
};

class SuiteFaultTest : public ::testing::TestWithParam<SuiteFaultCase> {};

TEST_P(SuiteFaultTest, IsReportedButTheUpdateStillSucceeds) {
    const SuiteFaultCase &c = GetParam();
    HostOptions options;
    options.faults.noSuiteBroker = c.noBroker;
    options.faults.brokerWithoutSuite = !c.noBroker;
    options.faults.noStringTexts = c.noTexts;
    EffectInstance fx(testing::loadedModule(), testing::kFloatVariant, options);
    ASSERT_EQ(fx.globalSetup().code, 0);
    ASSERT_EQ(fx.paramSetup().code, 0);
    const standin::CommandResult r = fx.updateParamUi();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output.outFlags, 0x20100u);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(fx.suiteReleases(), c.releases);
    EXPECT_EQ(fx.uiState(5), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    GrainSizeUi, SuiteFaultTest,
    ::testing::Values(
        SuiteFaultCase{"NoBroker", true, false, "Failed to release suite.", 0},
        SuiteFaultCase{"BrokerWithoutSuite", false, false, "Failed to acquire suite.", 1},
        // Without the table's texts the suite routines' own texts serve.
        SuiteFaultCase{"NoBrokerNoTexts", true, true, "Not able to release DEZO Suite.", 0},
        SuiteFaultCase{"BrokerWithoutSuiteNoTexts", false, true, "Not able to acquire DEZO Suite.",
                       1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GrainSizeUi, SuiteMessagesAreNeverReadAsFormats) {
    HostOptions options;
    options.faults.brokerWithoutSuite = true;
    options.translations["$$$/LM/Vozezuva/LStr/0008"] = "Suite %s %ld %n missing 100%";
    EffectInstance fx(testing::loadedModule(), testing::kFloatVariant, options);
    ASSERT_EQ(fx.globalSetup().code, 0);
    ASSERT_EQ(fx.paramSetup().code, 0);
    EXPECT_EQ(fx.updateParamUi().message, "Suite %s %ld %n missing 100%");
}

}  // namespace
}  // namespace vozezuva
