// Global set-up and tear-down, the about text and the commands the effect does
// not handle, as the host sees them through the stand-in host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/loaded_module.h"

namespace vozezuva {
namespace {

using standin::CommandResult;
using standin::EffectInstance;
using standin::HostOptions;

// The #{cr} and #{lf} markers are plain characters of the expected text: the effect passes them on
// and does not turn them into line breaks.
constexpr const char *kAboutText =
    "Vozezuva, v1.0#{cr}#{cr}Copyright 2026 The Vozezuva authors. All rights reserved."
    "#{cr}#{cr}Introduce noise to the HLS channels of the layer.#{lf}";
constexpr const char *kAboutKey = "$$$/LM/Vozezuva/LStr/0000";

// The variants' output flags differ in the bit 0x200000, which only the fixed one sets; the
// version and the second flag word are the same for both.
struct VariantCase {
    const char *matchName;
    uint32_t outFlags;
};

class GlobalSetupTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(GlobalSetupTest, DeclaresVersionAndFlagsAndKeepsOneHandle) {
    EffectInstance fx(testing::loadedModule(), GetParam().matchName);
    const CommandResult setup = fx.globalSetup();
    EXPECT_EQ(setup.code, 0);
    EXPECT_EQ(setup.output.version, 0x80E00u);
    EXPECT_EQ(setup.output.outFlags, GetParam().outFlags);
    EXPECT_EQ(setup.output.outFlags2, 0x8020040u);
    EXPECT_FALSE(setup.messageShown());
    ASSERT_NE(setup.output.globalData, nullptr);
    EXPECT_EQ(fx.globalData(), setup.output.globalData);
    // From here until tear-down the instance holds one handle and one string table; tear-down must
    // release both and clear the pointer.
    EXPECT_EQ(fx.liveHandles(), 1u);
    EXPECT_EQ(fx.liveStringTables(), 1u);

    const CommandResult teardown = fx.globalTeardown();
    EXPECT_EQ(teardown.code, 0);
    EXPECT_EQ(teardown.output.globalData, nullptr);
    EXPECT_EQ(fx.globalData(), nullptr);
    EXPECT_EQ(fx.liveHandles(), 0u);
    EXPECT_EQ(fx.liveStringTables(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Variants, GlobalSetupTest,
                         ::testing::Values(VariantCase{"VARE Vozezuva", 0x200404u},
                                           VariantCase{"VARE Vozezuva2", 0x404u}),
                         [](const auto &info) {
                             // The name comes from the flags because the match names contain a
                             // space, which GoogleTest does not accept in a case name.
                             return std::string(info.param.outFlags == 0x404u ? "Float"
                                                                              : "Fixed");
                         });

TEST(GlobalSetup, FlagsAreOredIntoWhatTheHostHoldsAndTheVersionAssigned) {
    HostOptions options;
    options.presetOutFlags = 0x80000001u;
    options.presetOutFlags2 = 0x3u;
    EffectInstance fx(testing::loadedModule(), testing::kFixedVariant, options);
    const CommandResult setup = fx.globalSetup();
    // 0x80000001 | 0x200404 gives 0x80200405, and 0x3 | 0x8020040 gives 0x8020043, so bits that
    // were set beforehand survive.
    EXPECT_EQ(setup.output.outFlags, 0x80200405u);
    EXPECT_EQ(setup.output.outFlags2, 0x8020043u);
    EXPECT_EQ(setup.output.version, 0x80E00u);
}

TEST(GlobalSetup, StringTableFailureIsReportedAndLeavesNothing) {
    HostOptions options;
    options.faults.loadStringTableError = 37;
    EffectInstance fx(testing::loadedModule(), testing::kFloatVariant, options);
    const CommandResult setup = fx.globalSetup();
    EXPECT_EQ(setup.code, 37);
    EXPECT_TRUE(setup.messageShown());
    EXPECT_EQ(setup.message, "Vozezuva could not be initialized.");
    // Version and flags stay undeclared when set-up fails. The message above has to be a built-in
    // text, since no table was loaded to supply one.
    EXPECT_EQ(setup.output.version, 0u);
    EXPECT_EQ(setup.output.outFlags2, 0u);
    EXPECT_EQ(setup.output.globalData, nullptr);
    EXPECT_EQ(fx.liveHandles(), 0u);
    EXPECT_EQ(fx.liveStringTables(), 0u);
}

TEST(GlobalSetup, NoMemoryForTheHandleReleasesTheTable) {
    HostOptions options;
    options.faults.newHandleFails = true;
    EffectInstance fx(testing::loadedModule(), testing::kFixedVariant, options);
    const CommandResult setup = fx.globalSetup();
    EXPECT_EQ(setup.code, 4);
    EXPECT_EQ(setup.message, "Vozezuva could not be initialized.");
    // Only 0x100 is set, the bit that goes with a message; the variant's own 0x200404 is not
    // declared. The string table is already loaded when the handle is refused, so this path has to
    // free it.
    EXPECT_EQ(setup.output.outFlags, 0x100u);
    EXPECT_EQ(fx.liveStringTables(), 0u);
    EXPECT_EQ(fx.liveHandles(), 0u);
}

TEST(About, ShowsVersionOneZeroWithTheMarkersUnchanged) {
    EffectInstance fx(testing::loadedModule(), testing::kFloatVariant);
    ASSERT_EQ(fx.globalSetup().code, 0);
    const CommandResult about = fx.about();
    EXPECT_EQ(about.code, 0);
    EXPECT_STREQ(about.output.returnMessage, kAboutText);
}

// A translation counts only if its conversions are exactly two %ld, with %% allowed beside them;
// these receive 1 and 0. Other texts fall back to the built-in one, because formatting them could
// read arguments that were not passed or, with %n, write through one.
TEST(About, TranslatedTextIsUsedOnlyWithExactlyItsTwoConversions) {
    struct Case {
        const char *translation;
        const char *expected;
    } cases[] = {
        {"Vozezuva %ld,%ld (100%%)", "Vozezuva 1,0 (100%)"},
        {"Vozezuva %s %ld %ld", kAboutText},   // a conversion the call does not supply
        {"Vozezuva %ld %ld %ld", kAboutText},  // one argument too many
        {"Vozezuva %n%ld", kAboutText},
        {"Vozezuva", kAboutText},
    };
    for (const Case &c : cases) {
        HostOptions options;
        options.translations[kAboutKey] = c.translation;
        EffectInstance fx(testing::loadedModule(), testing::kFloatVariant, options);
        // Translations are reached through the string table, so set-up has to come before about().
        ASSERT_EQ(fx.globalSetup().code, 0);
        EXPECT_STREQ(fx.about().output.returnMessage, c.expected) << c.translation;
    }
}

TEST(Commands, UnhandledCommandsReturnZeroAndTouchNothing) {
    EffectInstance fx(testing::loadedModule(), testing::kFixedVariant);
    ASSERT_EQ(fx.globalSetup().code, 0);
    // What the host sends: a cleared record that carries the global data.
    HostOutput untouched{};
    // The one field set in the expected record; the byte comparison below catches a write to any
    // other.
    untouched.globalData = fx.globalData();
    for (EffectCommand command : {2, 5, 6, 10, 12, 15, 100, -1, INT32_MIN}) {
        const CommandResult r = fx.send(command);
        EXPECT_EQ(r.code, 0) << command;
        EXPECT_EQ(std::memcmp(&r.output, &untouched, sizeof untouched), 0) << command;
    }
    EXPECT_EQ(fx.liveHandles(), 1u);
}

TEST(Commands, WithoutGlobalDataTheBuiltInTextsServe) {
    // No global set-up is run, so about, parameter set-up, the UI update and tear-down must all
    // cope with null global data.
    EffectInstance fx(testing::loadedModule(), testing::kFloatVariant);
    EXPECT_STREQ(fx.about().output.returnMessage, kAboutText);
    const CommandResult params = fx.paramSetup();
    EXPECT_EQ(params.code, 0);
    ASSERT_EQ(fx.declaredRecords().size(), 6u);
    // Records count from 0 while setConstant counts from 1, so record 5 is parameter 6, the speed.
    EXPECT_STREQ(fx.declaredRecords()[5].name, "Noise Animation Speed");
    EXPECT_STREQ(fx.declaredRecords()[0].u.popup.choices, "Uniform|Squared|Grain");
    EXPECT_EQ(fx.updateParamUi().code, 0);
    EXPECT_EQ(fx.globalTeardown().code, 0);
    EXPECT_EQ(fx.liveHandles(), 0u);
}

TEST(Commands, TearDownAfterFailedSetupIsHarmless) {
    HostOptions options;
    options.faults.loadStringTableError = 5;
    EffectInstance fx(testing::loadedModule(), testing::kFixedVariant, options);
    EXPECT_EQ(fx.globalSetup().code, 5);
    // The failed set-up left no handle and no table, so tear-down has nothing to release and must
    // still return 0.
    EXPECT_EQ(fx.globalTeardown().code, 0);
    EXPECT_EQ(fx.liveHandles(), 0u);
    EXPECT_EQ(fx.liveStringTables(), 0u);
}

}  // namespace
}  // namespace vozezuva
