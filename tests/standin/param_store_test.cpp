/*
 * Checks how parameter values are stored and read over time. A record is declared first, then
 * optionally given keyframes or a constant, and read back as a number or as a whole record;
 * setting or reading a value for an undeclared id throws. A table covers interpolation, rounding
 * and range limits, with a new store for each case, and the remaining tests cover record contents,
 * declaration order and refused input.
 */
#include "standin/param_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vozezuva::standin {
namespace {

// Clears the whole record first, so union bytes outside the chosen member are zero. The integer
// types cast the value, so it must fit in int32_t; a type not handled here keeps zero.
ParamRecord declaredAs(int32_t id, int32_t type, double value) {
    ParamRecord record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    record.type = type;
    if (type == PARAM_TYPE_POPUP) record.u.popup.value = static_cast<int32_t>(value);
    if (type == PARAM_TYPE_FIXED_SLIDER) record.u.fixedSlider.value = static_cast<int32_t>(value);
    if (type == PARAM_TYPE_FLOAT_SLIDER) record.u.floatSlider.value = value;
    return record;
}

struct ValueCase {
    const char *name;
    int32_t type;
    std::vector<Keyframe> keys;  // empty: unkeyed, the declared value 7 holds
    int32_t time;
    double expected;
};

// Names the case in test logs instead of dumping its bytes.
void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

constexpr int32_t kFixed = PARAM_TYPE_FIXED_SLIDER;
constexpr int32_t kFloat = PARAM_TYPE_FLOAT_SLIDER;
constexpr int32_t kPopup = PARAM_TYPE_POPUP;

// Between keys the value is linear: at time 15, keys {10, 0} and {20, 100} give 0 + 100 * 5/10 =
// 50. Fixed sliders then round, with ties away from zero, so 0.5 gives 1 and -0.5 gives -1, and
// clamp to the int32_t range. The full-range case has keys 4294967295 apart, a distance that
// overflows 32-bit subtraction. The popup at time 2 is 1 + 2 * 0.2 = 1.4, hence choice 1.
const ValueCase kValueCases[] = {
    {"Unkeyed_AnyTime", kFixed, {}, -500, 7},
    {"BeforeFirstKey_Held", kFixed, {{10, 0}, {20, 100}}, 0, 0},
    {"AtFirstKey", kFixed, {{10, 0}, {20, 100}}, 10, 0},
    {"Between", kFixed, {{10, 0}, {20, 100}}, 15, 50},
    {"BetweenNearStart", kFixed, {{10, 0}, {20, 100}}, 11, 10},
    {"AfterLastKey_Held", kFixed, {{10, 0}, {20, 100}}, 25, 100},
    {"ThreeKeys_SecondSegment", kFixed, {{0, 0}, {10, 100}, {20, 0}}, 15, 50},
    {"Unsorted_SortedFirst", kFixed, {{20, 100}, {10, 0}}, 15, 50},
    {"Fixed_TieUp_AwayFromZero", kFixed, {{0, 0}, {2, 1}}, 1, 1},
    {"Fixed_TieDown_AwayFromZero", kFixed, {{0, 0}, {2, -1}}, 1, -1},
    {"Fixed_QuarterRoundsDown", kFixed, {{0, 0}, {4, 1}}, 1, 0},
    {"Fixed_ThreeQuartersRoundsUp", kFixed, {{0, 0}, {4, 1}}, 3, 1},
    {"Fixed_SaturatesHigh", kFixed, {{0, 4e9}}, 0, 2147483647.0},
    {"Fixed_SaturatesLow", kFixed, {{0, -4e9}}, 0, -2147483648.0},
    {"Fixed_FullRangeSpan", kFixed, {{INT32_MIN, 0}, {INT32_MAX, 65536}}, 0, 32768},
    {"Float_TieKept", kFloat, {{0, 0}, {2, 1}}, 1, 0.5},
    {"Float_QuarterKept", kFloat, {{0, 0}, {4, 1}}, 1, 0.25},
    {"Float_Unkeyed", kFloat, {}, 3, 7},
    {"Popup_RoundsToChoice", kPopup, {{0, 1}, {10, 3}}, 5, 2},
    {"Popup_NearerLowerChoice", kPopup, {{0, 1}, {10, 3}}, 2, 1},
};

class ParamValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ParamValueTest, ValueAtTime) {
    const ValueCase &c = GetParam();
    ParamStore store;
    store.declare(declaredAs(3, c.type, 7));
    // An empty list means unkeyed here and must be skipped, because setKeyframes throws on one.
    if (!c.keys.empty()) store.setKeyframes(3, c.keys);
    // Compares doubles exactly, which works because the expected values, such as 0.5 and 0.25, are
    // exact in binary.
    EXPECT_EQ(store.valueAt(3, c.time), c.expected);
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParamValueTest, ::testing::ValuesIn(kValueCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ParamStoreTest, RecordAtPutsTheValueIntoTheMemberOfItsType) {
    ParamStore store;
    ParamRecord fixed = declaredAs(1, kFixed, 0);
    fixed.u.fixedSlider.validMax = 0xA0000;
    std::strcpy(fixed.name, "Hue");
    store.declare(fixed);
    store.declare(declaredAs(2, kFloat, 0));
    store.declare(declaredAs(3, kPopup, 1));
    store.setKeyframes(1, {{0, 0}, {10, 0x10000}});
    store.setConstant(2, 12.5);
    store.setConstant(3, 3);

    const ParamRecord a = store.recordAt(1, 5);
    // Halfway between the keys at 0 and 10: 0x10000 * 5/10 = 0x8000.
    EXPECT_EQ(a.u.fixedSlider.value, 0x8000);
    EXPECT_EQ(a.u.fixedSlider.validMax, 0xA0000);  // the rest as declared
    EXPECT_STREQ(a.name, "Hue");
    EXPECT_EQ(store.recordAt(2, 99).u.floatSlider.value, 12.5);
    EXPECT_EQ(store.recordAt(3, 0).u.popup.value, 3);
}

TEST(ParamStoreTest, DeclarationOrderAnimationAndRedeclaration) {
    ParamStore store;
    store.declare(declaredAs(5, kFixed, 1));
    store.declare(declaredAs(2, kFixed, 2));
    // Ids 5 and 2 are declared in descending order so that a store sorting them would fail here.
    EXPECT_EQ(store.ids(), (std::vector<int32_t>{5, 2}));
    EXPECT_FALSE(store.isAnimated(5));
    store.setKeyframes(5, {{0, 1}, {1, 2}});
    EXPECT_TRUE(store.isAnimated(5));
    // A constant replaces the keyframes, so the parameter no longer counts as animated.
    store.setConstant(5, 4);
    EXPECT_FALSE(store.isAnimated(5));
    store.declare(declaredAs(5, kFixed, 9));  // replaces value, keeps the order
    EXPECT_EQ(store.ids(), (std::vector<int32_t>{5, 2}));
    EXPECT_EQ(store.valueAt(5, 0), 9);
    store.clear();
    EXPECT_FALSE(store.has(5));
}

TEST(ParamStoreTest, UnknownIdsAndEmptyKeyListsAreRefused) {
    ParamStore store;
    store.declare(declaredAs(1, kFixed, 0));
    EXPECT_THROW(store.declared(4), std::out_of_range);
    EXPECT_THROW(store.valueAt(4, 0), std::out_of_range);
    EXPECT_THROW(store.setConstant(4, 1), std::out_of_range);
    // Id 1 is declared, so the empty list itself is what gets refused, with a different exception
    // from the unknown ids above.
    EXPECT_THROW(store.setKeyframes(1, {}), std::invalid_argument);
}

TEST(ParamStoreTest, NanKeyOfAnIntegerParameterReadsAsZero) {
    ParamStore store;
    store.declare(declaredAs(1, kFixed, 0));
    store.setConstant(1, std::numeric_limits<double>::quiet_NaN());
    // Converting NaN to an integer is undefined in C++, so the store has to handle it before the
    // cast.
    EXPECT_EQ(store.recordAt(1, 0).u.fixedSlider.value, 0);
}

}  // namespace
}  // namespace vozezuva::standin
