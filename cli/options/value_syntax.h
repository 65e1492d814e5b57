// The syntax of option values: numbers, keyframe lists FRAME:VALUE,..., frame
// ranges A-B, frame rates as a number or a ratio, and pairs "X,Y". Every parser
// takes the option's name so that its error names the option, the value given
// and what is allowed, in one line; they throw UsageError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vozezuva::cli {

// The whole text must be the number (no trailing characters, no inf or nan).
std::optional<double> parseReal(std::string_view text);
std::optional<int64_t> parseInteger(std::string_view text);

// One key of a slider option, in the option's own unit (percent for strengths).
struct FrameKey {
    int32_t frame = 0;
    double value = 0.0;
};

// A slider option's value: a constant, or keys at frames (sorted by frame, no
// frame twice).
struct SliderSetting {
    std::vector<FrameKey> keys;  // a constant is one key with animated false
    bool animated = false;
    double constant() const { return keys.front().value; }
};

// "12.5" or "0:0,24:50,48:10".
SliderSetting parseSliderSetting(std::string_view option, std::string_view text);

struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;
    int64_t count() const { return static_cast<int64_t>(last) - first + 1; }
};

// A frame number N >= 0.
int32_t parseFrameNumber(std::string_view option, std::string_view text);
// "A-B" with 0 <= A <= B, or a single frame "A".
FrameRange parseFrameRange(std::string_view option, std::string_view text);

// Frames per second as the host's time base: "24" gives timeScale 24 and a step
// of 1, "24000/1001" timeScale 24000 and step 1001. A decimal ("29.97") is taken
// as the exact ratio it writes (2997/100), reduced.
struct FrameRate {
    uint32_t timeScale = 24;
    int32_t step = 1;
};
FrameRate parseFrameRate(std::string_view option, std::string_view text);

// "X,Y" of two integers, each within [min, max].
struct IntPair {
    int32_t first = 0;
    int32_t second = 0;
};
IntPair parseIntPair(std::string_view option, std::string_view text, int64_t min, int64_t max);

// One integer within [min, max].
int32_t parseBoundedInt(std::string_view option, std::string_view text, int64_t min,
                        int64_t max);

}  // namespace vozezuva::cli
