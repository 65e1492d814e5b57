/*
 * Checks option text as typed and returns it unchanged, so the script carries exactly what the
 * user wrote. Both parsers cut the text at its separators with splitAt, test each piece, and throw
 * UsageError naming the option and the whole value. Only the form is checked; whether a partition
 * exists is not asked here.
 */
#include "cli/farm/slurm_options.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "cli/cli_error.h"

namespace vozezuva::cli {
namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parts are views into text and must not outlive it. Empty parts are kept: "a,,b" gives "a",
// "" and "b", and an empty text gives one empty part, so the callers' tests refuse stray
// separators.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool validTime(std::string_view text) {
    if (text == "UNLIMITED" || text == "INFINITE") return true;
    const std::size_t dash = text.find('-');
    std::string_view clock = text;
    // 2-00:00:00 splits into the day count 2 and the clock 00:00:00; without a dash the whole text
    // is the clock. A second dash stays in the clock and fails there as a non-digit.
    if (dash != std::string_view::npos) {
        if (!allDigits(text.substr(0, dash))) return false;
        clock = text.substr(dash + 1);
    }
    const std::vector<std::string_view> fields = splitAt(clock, ':');
    if (fields.size() > 3) return false;
    return std::all_of(fields.begin(), fields.end(), allDigits);
}

}  // namespace

std::string parsePartition(std::string_view option, std::string_view text) {
    const auto allowed = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    };
    for (std::string_view name : splitAt(text, ',')) {
        if (name.empty() || name.size() > 64 || !std::all_of(name.begin(), name.end(), allowed)) {
            throw UsageError(std::string(option) + " " + std::string(text) +
                             ": not a partition name; allowed letters, digits, '_', '-' and '.' "
                             "(several names separated by commas)");
        }
    }
    return std::string(text);
}

std::string parseTimeLimit(std::string_view option, std::string_view text) {
    if (!validTime(text)) {
        throw UsageError(std::string(option) + " " + std::string(text) +
                         ": not a Slurm time limit; allowed MINUTES, HH:MM:SS, DAYS-HH:MM:SS "
                         "(90, 1:30:00, 2-00:00:00) or UNLIMITED");
    }
    return std::string(text);
}

}  // namespace vozezuva::cli
