/*
 * Reads a size or a duration typed as an option value and refuses whatever falls outside fixed
 * limits. A size loses its optional byte suffix first and its unit letter second, and what remains
 * must parse as a plain real number. Both parsers report a UsageError that quotes the text as
 * typed, not the shortened copy.
 */
#include "cli/options/byte_size.h"

#include <cctype>
#include <cmath>
#include <string>

#include "cli/cli_error.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {
namespace {

constexpr double kMinimumBytes = 1024.0 * 1024.0;
// Far beyond any machine, and still exact in a 64-bit integer.
constexpr double kMaximumBytes = 1024.0 * 1024.0 * 1024.0 * 1024.0 * 1024.0 * 1024.0;
constexpr double kMaximumSeconds = 24.0 * 60.0 * 60.0;

[[noreturn]] void refuseSize(std::string_view option, std::string_view text) {
    throw UsageError(std::string(option) + " " + std::string(text) +
                     ": allowed a size from 1M to 1E such as 512M, 4G, 1.5T or a number of bytes "
                     "(K, M, G, T are powers of 1024)");
}

}  // namespace

uint64_t parseByteSize(std::string_view option, std::string_view text) {
    std::string number(text);
    // The two-letter suffix has to be tried first: taking only the B from "4GiB" would leave
    // "4Gi", whose last letter is no unit.
    if (number.size() >= 2 && number.compare(number.size() - 2, 2, "iB") == 0) {
        number.resize(number.size() - 2);
    } else if (!number.empty() && (number.back() == 'B' || number.back() == 'b')) {
        number.pop_back();
    }
    double scale = 1.0;
    if (!number.empty()) {
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(number.back())));
        const std::string units = "KMGTPE";
        // The position in the list gives the power of 1024: K is at 0 and means 1024, T is at 3
        // and means 1024 to the fourth. So "1.5T" becomes 1649267441664 bytes.
        const std::size_t power = units.find(unit);
        if (power != std::string::npos) {
            scale = std::pow(1024.0, static_cast<double>(power + 1));
            number.pop_back();
        }
    }
    const std::optional<double> value = parseReal(number);
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // refused as well.
    if (!value || !(*value > 0.0)) refuseSize(option, text);
    const double bytes = *value * scale;
    // The limits must be tested before the cast below, because converting a double too large for
    // the integer type is undefined. The cast drops any fraction of a byte.
    if (bytes < kMinimumBytes || bytes > kMaximumBytes) refuseSize(option, text);
    return static_cast<uint64_t>(bytes);
}

double parseSeconds(std::string_view option, std::string_view text) {
    const std::optional<double> value = parseReal(text);
    if (!value || !(*value > 0.0) || *value > kMaximumSeconds) {
        throw UsageError(std::string(option) + " " + std::string(text) +
                         ": allowed a number of seconds above 0, at most 86400");
    }
    return *value;
}

}  // namespace vozezuva::cli
