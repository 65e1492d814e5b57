/*
 * Finds the frame-number placeholder in the last component of a path and splits the path around
 * it. The pieces then serve both directions: pathFor puts a number in, and existingFrames reads
 * numbers back out of the directory's file names. requireOnePlaceholder is the strict check that
 * throws on ambiguous or malformed forms, whereas find quietly picks one placeholder or returns
 * nothing. Placeholder characters in directory names are ignored by both.
 */
#include "cli/options/frame_pattern.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {

// A name without any placeholder passes; only several of them, or a badly padded one, are refused.
void requireOnePlaceholder(std::string_view what, const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '#') {
            std::size_t end = i;
            while (end < name.size() && name[end] == '#') ++end;
            found.push_back(name.substr(i, end - i));
            // Steps back to the last # of the run, because the loop's own increment moves on from
            // there. A whole run therefore counts as one placeholder.
            i = end - 1;
        } else if (name[i] == '%') {
            std::size_t end = i + 1;
            while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
            // A percent sign that does not lead to a d is ordinary text. The index stays put, so
            // the characters after it are still examined: in "%%04d" the second sign is found.
            if (end >= name.size() || name[end] != 'd') continue;
            const std::string form = name.substr(i, end - i + 1);
            const std::string digits = name.substr(i + 1, end - i - 1);
            const auto padding = digits.empty() ? std::optional<int64_t>(0) : parseInteger(digits);
            // "%04d" passes with a padding of 4; "%4d" fails for lack of the leading zero and
            // "%012d" because 12 is above 10.
            if (!digits.empty() && (digits.front() != '0' || !padding || *padding > 10)) {
                throw UsageError(std::string(what) + " " + path + ": " + form +
                                 " is not a frame-number placeholder; allowed %d, or %0Nd with N "
                                 "up to 10 (zero padding), or a run of #");
            }
            found.push_back(form);
            i = end;
        }
    }
    if (found.size() > 1) {
        std::string list;
        for (const std::string &form : found) list += (list.empty() ? "" : ", ") + form;
        throw UsageError(std::string(what) + " " + path + ": " + std::to_string(found.size()) +
                         " frame-number placeholders (" + list +
                         "); allowed exactly one, such as #### or %04d");
    }
}

// A run of # wins over any %d form, and among equals the last one in the name wins.
// "shots/img.####.exr" splits into directory "shots/", prefix "img.", suffix ".exr" and width 4.
std::optional<FramePattern> FramePattern::find(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(nameStart);

    std::size_t start = std::string::npos;
    std::size_t length = 0;
    int width = 0;
    const std::size_t lastHash = name.rfind('#');
    if (lastHash != std::string::npos) {
        std::size_t first = lastHash;
        while (first > 0 && name[first - 1] == '#') --first;
        start = first;
        length = lastHash - first + 1;
        width = static_cast<int>(length);
    } else {
        // Searches from right to left until a valid form turns up. The test for position 0 ends
        // the search there: subtracting 1 would wrap around and start again from the end of the
        // name.
        for (std::size_t percent = name.rfind('%'); percent != std::string::npos;
             percent = percent == 0 ? std::string::npos : name.rfind('%', percent - 1)) {
            std::size_t end = percent + 1;
            while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
            if (end >= name.size() || name[end] != 'd') continue;
            const std::string digits = name.substr(percent + 1, end - percent - 1);
            // "%4d" pads with spaces in printf; frame files never do, so only
            // zero padding ("%04d") or none ("%d") is a placeholder.
            if (!digits.empty() && digits.front() != '0') continue;
            const auto padding = digits.empty() ? std::optional<int64_t>(0) : parseInteger(digits);
            if (!padding || *padding > 10) continue;
            start = percent;
            length = end - percent + 1;
            width = static_cast<int>(*padding);
            break;
        }
    }
    if (start == std::string::npos) return std::nullopt;

    FramePattern pattern;
    pattern.text_ = path;
    pattern.directory_ = path.substr(0, nameStart);
    pattern.prefix_ = name.substr(0, start);
    pattern.suffix_ = name.substr(start + length);
    pattern.width_ = width;
    return pattern;
}

std::string FramePattern::pathFor(int32_t frame) const {
    std::string digits = std::to_string(frame);
    // The width is a minimum, so nothing is cut off: at width 4, frame 7 gives "0007" and 12345
    // stays as it is.
    if (static_cast<int>(digits.size()) < width_) {
        digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), '0');
    }
    return directory_ + prefix_ + digits + suffix_;
}

// Drops the separators that stood before the number, so "img." gives "img". The result is empty
// when nothing else precedes the placeholder.
std::string FramePattern::sequenceName() const {
    std::string name = prefix_;
    while (!name.empty() && (name.back() == '.' || name.back() == '_' || name.back() == '-')) {
        name.pop_back();
    }
    return name;
}

std::vector<int32_t> FramePattern::existingFrames() const {
    namespace fs = std::filesystem;
    std::vector<int32_t> frames;
    std::error_code error;
    const fs::path folder = directory_.empty() ? fs::path(".") : fs::path(directory_);
    // A folder that cannot be opened gives an empty list instead of an exception, and an error
    // while advancing ends the scan with the frames found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Requires at least one character between prefix and suffix. This also keeps the two from
        // overlapping in a short name and the lengths below from wrapping.
        if (name.size() <= prefix_.size() + suffix_.size()) continue;
        if (name.compare(0, prefix_.size(), prefix_) != 0) continue;
        if (name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) != 0) continue;
        const std::string digits =
            name.substr(prefix_.size(), name.size() - prefix_.size() - suffix_.size());
        // Digits only, so a sign between prefix and suffix is not read as part of a number.
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto frame = parseInteger(digits);
        if (!frame || *frame > std::numeric_limits<int32_t>::max()) continue;
        // Accepts only the spelling pathFor would produce. At width 4, "img.7.exr" also parses as
        // 7 but is left out, so a frame cannot be listed under a name that the pattern never
        // yields, nor twice.
        if (pathFor(static_cast<int32_t>(*frame)) != directory_ + name) continue;
        if (!it->is_regular_file(error)) continue;
        frames.push_back(static_cast<int32_t>(*frame));
    }
    // Directory iteration has no defined order, so the frames are sorted before they are returned.
    std::sort(frames.begin(), frames.end());
    return frames;
}

}  // namespace vozezuva::cli
