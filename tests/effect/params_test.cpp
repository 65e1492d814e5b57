// The parameters both variants declare, field by field, and the declare-failure path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/loaded_module.h"

namespace vozezuva {
namespace {

using standin::EffectInstance;
using standin::HostOptions;

ParamRecord cleared() {
    ParamRecord r;
    // Clears padding and the unused bytes of the union as well, because whole records are later
    // compared with memcmp.
    std::memset(&r, 0, sizeof r);
    return r;
}

ParamRecord named(int32_t id, int32_t type, const char *name) {
    ParamRecord r = cleared();
    r.id = id;
    r.type = type;
    // The name and its terminator have to fit the field, since strcpy copies without a limit.
    std::strcpy(r.name, name);
    return r;
}

ParamRecord noisePopup(const char *choices) {
    ParamRecord r = named(1, PARAM_TYPE_POPUP, "Noise");
    r.flags = 0x40;
    r.u.popup = {1, 3, 1, choices};
    return r;
}

ParamRecord fixedSlider(int32_t id, const char *name, int32_t value, int32_t validMax,
                        int32_t sliderMax, int16_t precision, int16_t displayFlags) {
    ParamRecord r = named(id, PARAM_TYPE_FIXED_SLIDER, name);
    FixedSliderValue &s = r.u.fixedSlider;
    s.value = s.defaultValue = value;
    s.validMax = validMax;
    s.sliderMax = sliderMax;
    s.precision = precision;
    s.displayFlags = displayFlags;
    return r;
}

ParamRecord floatStrength(int32_t id, const char *name) {
    ParamRecord r = named(id, PARAM_TYPE_FLOAT_SLIDER, name);
    FloatSliderValue &s = r.u.floatSlider;
    s.validMax = 1000.0f;
    s.sliderMax = 100.0f;
    s.precision = 1;
    s.displayFlags = 1;
    return r;
}

std::vector<ParamRecord> expectedRecords(bool fixedPoint, const char *choices) {
    std::vector<ParamRecord> records{noisePopup(choices)};
    const char *strengths[] = {"Hue", "Lightness", "Saturation"};
    // The strengths take ids 2, 3 and 4, so Saturation, at i = 2, gets id 4. Only these three
    // records differ between the variants; the two sliders after them are fixed-point in both.
    for (int32_t i = 0; i < 3; ++i) {
        records.push_back(fixedPoint ? fixedSlider(2 + i, strengths[i], 0, 0xA0000, 0x10000, 1, 1)
                                     : floatStrength(2 + i, strengths[i]));
    }
    ParamRecord grain = fixedSlider(5, "Grain Size", 0x10000, 0xA0000, 0x40000, 2, 0);
    grain.flags = 0x20;
    grain.uiFlags = 0x20;  // greyed out for the default noise type, Uniform
    records.push_back(grain);
    records.push_back(fixedSlider(6, "Noise Animation Speed", 0x180000, 0xC80000, 0x3C0000, 1, 0));
    return records;
}

class ParamSetupTest : public ::testing::TestWithParam<bool> {};

TEST_P(ParamSetupTest, DeclaresSixRecordsInIdOrderAndReportsSeven) {
    const bool fixedPoint = GetParam();
    EffectInstance fx(testing::loadedModule(),
                      fixedPoint ? testing::kFixedVariant : testing::kFloatVariant);
    ASSERT_EQ(fx.globalSetup().code, 0);
    const standin::CommandResult r = fx.paramSetup();
    EXPECT_EQ(r.code, 0);
    // The reported count is one above the number of records declared: 6 + 1 = 7.
    EXPECT_EQ(r.output.paramCount, 7);

    const std::vector<ParamRecord> &got = fx.declaredRecords();
    // Stops on a wrong count, because the code below indexes up to got[5].
    ASSERT_EQ(got.size(), 6u);
    // The choices stay the host's text, kept by pointer.
    ASSERT_NE(got[0].u.popup.choices, nullptr);
    EXPECT_STREQ(got[0].u.popup.choices, "Uniform|Squared|Grain");
    // memcmp sees the pointer and not the text behind it, so the expected popup borrows the
    // declared record's own pointer. An equal string at another address would fail.
    const std::vector<ParamRecord> want = expectedRecords(fixedPoint, got[0].u.popup.choices);
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        // Fields are compared singly first so that a failure names the field; memcmp can only tell
        // that some byte differs.
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_STREQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].flags, want[i].flags);
        EXPECT_EQ(got[i].uiFlags, want[i].uiFlags);
        // Every field the set-up does not name is 0 and every text it does not set empty.
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(ParamRecord)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ParamSetupTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Fixed" : "Float"; });

// The failing position counts from 0, so the records with ids 1 and 2 are already stored when the
// third declaration returns 1234. The set-up passes that code on, declares nothing more and leaves
// the count at 0.
TEST(ParamSetup, DeclareFailureStopsAtTheFailingParameter) {
    HostOptions options;
    options.faults.declareFailsAt = 2;  // Lightness, the third record
    options.faults.declareError = 1234;
    EffectInstance fx(testing::loadedModule(), testing::kFixedVariant, options);
    ASSERT_EQ(fx.globalSetup().code, 0);
    const standin::CommandResult r = fx.paramSetup();
    EXPECT_EQ(r.code, 1234);
    EXPECT_EQ(r.output.paramCount, 0);
    ASSERT_EQ(fx.declaredRecords().size(), 2u);
    EXPECT_EQ(fx.declaredRecords()[1].id, 2);
}

TEST(ParamSetup, TranslatedNamesAreCutToTheNameField) {
    HostOptions options;
    options.translations["$$$/LM/Vozezuva/LStr/0003"] = "Farbton";
    // 30 ASCII bytes, then a two-byte character that would straddle the end.
    options.translations["$$$/LM/Vozezuva/LStr/0007"] = std::string(30, 'x') + "\xC3\xA9" + "yyyy";
    options.translations["$$$/LM/Vozezuva/LStr/0002"] = "Gleich|Quadrat|Korn";
    EffectInstance fx(testing::loadedModule(), testing::kFloatVariant, options);
    ASSERT_EQ(fx.globalSetup().code, 0);
    ASSERT_EQ(fx.paramSetup().code, 0);
    const auto &records = fx.declaredRecords();
    EXPECT_STREQ(records[1].name, "Farbton");
    // The two-byte character does not fit whole, so both its bytes go: 30 remain, not 31 with a
    // lone \xC3 at the end.
    EXPECT_EQ(std::string(records[5].name), std::string(30, 'x'));
    EXPECT_STREQ(records[0].u.popup.choices, "Gleich|Quadrat|Korn");
}

}  // namespace
}  // namespace vozezuva
