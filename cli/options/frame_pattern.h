// Frame-numbered file names. A name holds at most one placeholder, in its file
// part: a run of '#' (the frame number padded with zeros to that many digits:
// "plate.####.png" gives "plate.0012.png") or a printf-style "%0Nd" / "%d"
// ("plate.%04d.png" gives the same). A frame number wider than the padding is
// written in full, as printf does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vozezuva::cli {

// Refuses a name with more than one placeholder ("o.%04d.%04d.png" would write
// files literally named "o.%04d.0001.png"), and printf forms that frame files
// never use ("%4d" pads with spaces; padding above 10 digits). `what` names the
// option or argument in the error. Throws UsageError.
void requireOnePlaceholder(std::string_view what, const std::string &path);

class FramePattern {
public:
    // The pattern in `path`, or nothing when the name has no placeholder.
    static std::optional<FramePattern> find(const std::string &path);

    const std::string &text() const { return text_; }
    // The folder part with its trailing '/' (empty for the working folder), and
    // the file name's part before the placeholder.
    const std::string &directory() const { return directory_; }
    const std::string &prefix() const { return prefix_; }
    // The sequence's name: the prefix without the '.', '_' or '-' that usually
    // sets the frame number off ("noisy" of "out/noisy.####.png"); may be empty.
    std::string sequenceName() const;
    std::string pathFor(int32_t frame) const;
    // The frames whose files exist in the pattern's folder, in ascending order.
    // Only names that pathFor writes exactly are counted ("plate.12.png" is not
    // frame 12 of "plate.####.png").
    std::vector<int32_t> existingFrames() const;

private:
    std::string text_;
    std::string directory_;  // with its trailing '/', or empty for the working folder
    std::string prefix_;     // of the file name, before the placeholder
    std::string suffix_;
    int width_ = 0;
};

}  // namespace vozezuva::cli
