// The syntax of option values: what is accepted and what it means, and that
// every refusal names the option and the value.
#include <gtest/gtest.h>

#include "cli/cli_error.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {
namespace {

TEST(SliderSetting, ConstantIsOneUnanimatedKey) {
    const SliderSetting setting = parseSliderSetting("--hue", "12.5");
    EXPECT_FALSE(setting.animated);
    // 12.5 has an exact binary form, so plain equality is enough here; the same holds for 50.0 and
    // 10.5 below.
    EXPECT_EQ(setting.constant(), 12.5);
}

TEST(SliderSetting, KeyframesAreSortedByFrame) {
    // The keys are deliberately out of order, and there are blanks after a comma and around a
    // colon, which the parser has to skip.
    const SliderSetting setting = parseSliderSetting("--hue", "24:50,0:0, 48 : 10.5");
    ASSERT_TRUE(setting.animated);
    // This is an ASSERT because the lines below index the keys and would read past the end of a
    // shorter list.
    ASSERT_EQ(setting.keys.size(), 3u);
    EXPECT_EQ(setting.keys[0].frame, 0);
    EXPECT_EQ(setting.keys[1].frame, 24);
    EXPECT_EQ(setting.keys[1].value, 50.0);
    EXPECT_EQ(setting.keys[2].frame, 48);
    EXPECT_EQ(setting.keys[2].value, 10.5);
}

TEST(SliderSetting, SingleKeyIsStillAnimated) {
    // One key is a keyframed track holding one value, not a constant.
    EXPECT_TRUE(parseSliderSetting("--speed", "5:30").animated);
}

// One refused value, with a fragment its message must contain. The fragment tells the reasons
// apart, so a value refused for the wrong reason fails too.
struct Refusal {
    const char *text;
    const char *mentions;
};

class SliderSettingRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SliderSettingRefusal, NamesOptionAndValue) {
    try {
        parseSliderSetting("--lightness", GetParam().text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const UsageError &error) {
        const std::string message = error.what();
        // Position 0 means that the message opens with the option and the value exactly as typed.
        // For the empty value this still asks for the option and the blank after it.
        EXPECT_EQ(message.find(std::string("--lightness ") + GetParam().text), 0u) << message;
        EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

// Text without a colon or comma is refused as a number, the rest as a list of keyframes. In
// "0:1,,2:3" the empty middle piece therefore lacks its ':', and 99999999999 is refused as a frame
// because it exceeds 32 bits.
INSTANTIATE_TEST_SUITE_P(Table, SliderSettingRefusal,
                         ::testing::Values(Refusal{"", "not a number"},
                                           Refusal{"abc", "not a number"},
                                           Refusal{"12%", "not a number"},
                                           Refusal{"nan", "not a number"},
                                           Refusal{"inf", "not a number"},
                                           Refusal{"0:1,x", "has no ':'"},
                                           Refusal{"0:1,2:", "FRAME:VALUE"},
                                           Refusal{"1.5:3", "FRAME:VALUE"},
                                           Refusal{"0:1,,2:3", "has no ':'"},
                                           Refusal{"4:1,4:2", "frame 4 has two keyframes"},
                                           Refusal{"99999999999:1", "FRAME:VALUE"}));

TEST(FrameRange, AcceptsRangesAndSingleFrames) {
    const FrameRange range = parseFrameRange("--frames", "3-10");
    EXPECT_EQ(range.first, 3);
    EXPECT_EQ(range.last, 10);
    // Both ends belong to the range: 10 - 3 + 1 = 8.
    EXPECT_EQ(range.count(), 8);
    EXPECT_EQ(parseFrameRange("--frames", "7").count(), 1);
    EXPECT_EQ(parseFrameRange("--frames", "5-5").first, 5);
}

TEST(FrameRange, RefusesWhatIsNoRange) {
    // Besides malformed text this covers a descending range, a negative start and an end too large
    // for 32 bits.
    for (const char *text : {"5-2", "-1-3", "a-b", "1-", "-", "", "1-2-3", "0-99999999999"}) {
        EXPECT_THROW(parseFrameRange("--frames", text), UsageError) << text;
    }
    EXPECT_THROW(parseFrameNumber("--frame", "-1"), UsageError);
    EXPECT_THROW(parseFrameNumber("--frame", "1.5"), UsageError);
}

TEST(FrameRate, NumberOrRatioGivesTimeScaleAndStep) {
    struct Case {
        const char *text;
        uint32_t timeScale;
        int32_t step;
    };
    // A decimal rate becomes a fraction in lowest terms: 23.976 is 23976/1000, and dividing both
    // by 8 gives 2997/125. A ratio is kept as written, so 48/2 stays 48 and 2 instead of becoming
    // 24 and 1.
    for (const Case &c : {Case{"24", 24, 1}, Case{"24000/1001", 24000, 1001}, Case{"48/2", 48, 2},
                          Case{"29.97", 2997, 100}, Case{"25.0", 25, 1}, Case{"23.976", 2997, 125}}) {
        const FrameRate rate = parseFrameRate("--fps", c.text);
        EXPECT_EQ(rate.timeScale, c.timeScale) << c.text;
        EXPECT_EQ(rate.step, c.step) << c.text;
    }
}

TEST(FrameRate, RefusesNonPositiveAndMalformed) {
    // Zero and negative values are refused on either side of the slash, as are numbers too large
    // for their field. "1." shows that a decimal point needs digits after it.
    for (const char *text : {"0", "-24", "24/0", "0/1", "24/-1", "x", "24/", "/24", "1.", "24fps",
                             "99999999999", "24/99999999999", "-29.97"}) {
        EXPECT_THROW(parseFrameRate("--fps", text), UsageError) << text;
    }
}

TEST(IntPair, ParsesWithinBounds) {
    const IntPair pair = parseIntPair("--origin", "16, 9", 0, 100);
    EXPECT_EQ(pair.first, 16);
    EXPECT_EQ(pair.second, 9);
    // The bounds hold for both numbers: "-1,0" breaks the lower one with its first, "0,101" the
    // upper one with its second.
    for (const char *text : {"16", "16,9,1", "a,b", "-1,0", "0,101", ""}) {
        EXPECT_THROW(parseIntPair("--origin", text, 0, 100), UsageError) << text;
    }
}

}  // namespace
}  // namespace vozezuva::cli
