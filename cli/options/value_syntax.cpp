/*
 * Turns the text of command-line options into numbers, keyframes, frame ranges, frame rates and
 * integer pairs. parseReal and parseInteger are the base: they trim blanks, demand that the whole
 * text is a number and return nothing on failure. The option parsers build on them, add their own
 * bounds and throw UsageError naming the option, the text and what is allowed. Integers are read
 * in 64 bits and narrowed after their range check.
 */
#include "cli/options/value_syntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "cli/cli_error.h"
#include "cli/options/printable_text.h"

namespace vozezuva::cli {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// from_chars accepts no leading '+'; users write one now and then.
std::string_view dropPlus(std::string_view text) {
    // "+-5" keeps its plus so that from_chars rejects it; dropping the sign would turn it into -5.
    // A lone "+" is left to fail too.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    return text;
}

[[noreturn]] void refuse(std::string_view option, std::string_view text, const std::string &why) {
    throw UsageError(printableText(std::string(option) + " " + std::string(text) + ": " + why));
}

// Keeps empty parts: "1:2," gives "1:2" and "", so a trailing comma reaches the caller's checks as
// an error. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::optional<double> parseReal(std::string_view text) {
    text = dropPlus(trim(text));
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    // from_chars stops at the first character it cannot use, so the end test refuses "1.5x". It
    // also accepts "inf" and "nan", which isfinite turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    text = dropPlus(trim(text));
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12.5" stops at the point and is refused, and a number beyond 64 bits reports an error
    // instead of wrapping.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

SliderSetting parseSliderSetting(std::string_view option, std::string_view text) {
    const std::string allowed = "allowed a number, or keyframes FRAME:VALUE,FRAME:VALUE,...";
    SliderSetting setting;
    // A single ':' anywhere selects the keyframe form; without one the text is a constant, held as
    // one key at frame 0.
    if (text.find(':') == std::string_view::npos) {
        const auto value = parseReal(text);
        if (!value) refuse(option, text, "not a number; " + allowed);
        setting.keys.push_back({0, *value});
        return setting;
    }
    setting.animated = true;
    for (std::string_view key : split(text, ',')) {
        const std::size_t colon = key.find(':');
        if (colon == std::string_view::npos) {
            refuse(option, text, "keyframe \"" + std::string(key) + "\" has no ':'; " + allowed);
        }
        const auto frame = parseInteger(key.substr(0, colon));
        // Splitting at the first ':' leaves "2:3" as the value of "1:2:3", which is then no number
        // and is refused.
        const auto value = parseReal(key.substr(colon + 1));
        if (!frame || *frame < std::numeric_limits<int32_t>::min() ||
            *frame > std::numeric_limits<int32_t>::max() || !value) {
            refuse(option, text,
                   "keyframe \"" + std::string(key) + "\" is not FRAME:VALUE (an integer "
                   "frame and a number); " + allowed);
        }
        setting.keys.push_back({static_cast<int32_t>(*frame), *value});
    }
    // Keys may be given in any order: "48:0,0:24" becomes frames 0 and 48. The duplicate check
    // below compares neighbours and so depends on this sort.
    std::stable_sort(setting.keys.begin(), setting.keys.end(),
                     [](const FrameKey &a, const FrameKey &b) { return a.frame < b.frame; });
    for (std::size_t i = 1; i < setting.keys.size(); ++i) {
        if (setting.keys[i].frame == setting.keys[i - 1].frame) {
            refuse(option, text,
                   "frame " + std::to_string(setting.keys[i].frame) +
                       " has two keyframes; allowed one value per frame");
        }
    }
    return setting;
}

int32_t parseFrameNumber(std::string_view option, std::string_view text) {
    const auto frame = parseInteger(text);
    if (!frame || *frame < 0 || *frame > std::numeric_limits<int32_t>::max()) {
        refuse(option, text, "not a frame number; allowed an integer from 0 to " +
                                 std::to_string(std::numeric_limits<int32_t>::max()));
    }
    return static_cast<int32_t>(*frame);
}

FrameRange parseFrameRange(std::string_view option, std::string_view text) {
    const std::string allowed = "allowed A-B with frame numbers 0 <= A <= B";
    // The search starts at the second character, so a leading '-' is read as a sign: "-5" is one
    // negative number and fails the range test. A single "12" has no dash and gives the range 12
    // to 12.
    const std::size_t dash = text.find('-', 1);
    const auto first = parseInteger(text.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : parseInteger(text.substr(dash + 1));
    const auto inRange = [](const std::optional<int64_t> &v) {
        return v && *v >= 0 && *v <= std::numeric_limits<int32_t>::max();
    };
    if (!inRange(first) || !inRange(last)) refuse(option, text, "not a frame range; " + allowed);
    if (*first > *last) refuse(option, text, "the first frame is after the last; " + allowed);
    return {static_cast<int32_t>(*first), static_cast<int32_t>(*last)};
}

FrameRate parseFrameRate(std::string_view option, std::string_view text) {
    const std::string allowed =
        "allowed a positive number (24, 29.97) or a ratio of positive integers (24000/1001)";
    const std::size_t slash = text.find('/');
    int64_t scale = 0;
    int64_t step = 1;
    // A ratio keeps the terms as written, so "48/2" stays 48 units per second with a step of 2;
    // decimals are reduced further down.
    if (slash != std::string_view::npos) {
        const auto num = parseInteger(text.substr(0, slash));
        const auto den = parseInteger(text.substr(slash + 1));
        if (!num || !den) refuse(option, text, "not a frame rate; " + allowed);
        scale = *num;
        step = *den;
    } else {
        std::string_view digits = trim(text);
        const std::size_t point = digits.find('.');
        if (point == std::string_view::npos) {
            const auto whole = parseInteger(digits);
            if (!whole) refuse(option, text, "not a frame rate; " + allowed);
            scale = *whole;
        } else {
            // Read the decimal as the exact ratio it writes, so 29.97 is 2997/100
            // and not the nearest binary fraction.
            std::string joined(digits.substr(0, point));
            joined += digits.substr(point + 1);
            const std::size_t decimals = digits.size() - point - 1;
            const auto whole = parseInteger(joined);
            // Joining moves a sign after the point to the front, so ".+5" would pass as 5 without
            // the sign test. A second point stays in `joined` and fails as an integer. At most six
            // decimals are taken, so `step` does not exceed 1000000.
            if (!whole || decimals == 0 || decimals > 6 || joined.find_first_of("+-") != std::string::npos) {
                refuse(option, text, "not a frame rate; " + allowed);
            }
            scale = *whole;
            step = 1;
            for (std::size_t i = 0; i < decimals; ++i) step *= 10;
            // 23.976 is first 23976/1000; the divisor 8 makes it 2997/125. Reducing comes before
            // the size checks, so they see the smaller terms. A zero rate becomes 0/1 and is
            // refused below.
            const int64_t divisor = std::gcd(scale, step);
            if (divisor > 1) {
                scale /= divisor;
                step /= divisor;
            }
        }
    }
    if (scale <= 0 || step <= 0) refuse(option, text, "the rate must be above 0; " + allowed);
    // The bounds differ because the scale is stored unsigned and the step signed.
    if (scale > std::numeric_limits<uint32_t>::max() || step > std::numeric_limits<int32_t>::max()) {
        refuse(option, text, "too large for the host's 32-bit time base; " + allowed);
    }
    return {static_cast<uint32_t>(scale), static_cast<int32_t>(step)};
}

// `min` and `max` must themselves fit in 32 bits, since they are all that guards the narrowing at
// the end. Blanks around either number are accepted, as in "3, 4".
IntPair parseIntPair(std::string_view option, std::string_view text, int64_t min, int64_t max) {
    const std::string allowed = "allowed two integers X,Y from " + std::to_string(min) + " to " +
                                std::to_string(max);
    const auto parts = split(text, ',');
    if (parts.size() != 2) refuse(option, text, "not a pair; " + allowed);
    const auto a = parseInteger(parts[0]);
    const auto b = parseInteger(parts[1]);
    if (!a || !b) refuse(option, text, "not a pair of integers; " + allowed);
    if (*a < min || *a > max || *b < min || *b > max) refuse(option, text, "out of range; " + allowed);
    return {static_cast<int32_t>(*a), static_cast<int32_t>(*b)};
}

// As with the pair, the caller's bounds must lie within 32 bits for the final cast to keep the
// value.
int32_t parseBoundedInt(std::string_view option, std::string_view text, int64_t min, int64_t max) {
    const auto value = parseInteger(text);
    if (!value || *value < min || *value > max) {
        refuse(option, text,
               "allowed an integer from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return static_cast<int32_t>(*value);
}

}  // namespace vozezuva::cli
