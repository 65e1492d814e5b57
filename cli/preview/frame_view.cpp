/*
 * Converts a view between its six-number text and a FrameView, and checks it in two stages.
 * Parsing settles what the text alone can show: the count, the number ranges and that the out size
 * is no larger than the region. Whether the region fits needs the frame's size, so checkFrameView
 * does that separately.
 */
#include "cli/preview/frame_view.h"

#include <array>
#include <limits>
#include <string>

#include "cli/cli_error.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli::preview {
FrameView wholeFrame(int32_t width, int32_t height) { return {0, 0, width, height, width, height}; }

std::string frameViewText(const FrameView &view) {
    return std::to_string(view.x) + "," + std::to_string(view.y) + "," + std::to_string(view.width) + "," +
           std::to_string(view.height) + "," + std::to_string(view.outWidth) + "," +
           std::to_string(view.outHeight);
}

FrameView parseFrameView(std::string_view what, std::string_view text) {
    const std::string allowed =
        "; allowed X,Y,WIDTH,HEIGHT,OUT_WIDTH,OUT_HEIGHT: integers, sizes 1 or more, "
        "the out size no larger than the region";
    std::array<int64_t, 6> numbers{};
    std::string_view rest = text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t comma = rest.find(',');
        const std::string_view part = rest.substr(0, comma);
        const std::optional<int64_t> number = parseInteger(part);
        // The last comparison refuses a wrong count: the first five numbers must be followed by a
        // comma and the sixth must not. "0,0,960,540,480" fails at its fifth number, and a seventh
        // number fails at the sixth. The upper bound makes the int32_t casts below lossless.
        if (!number || *number < 0 || *number > std::numeric_limits<int32_t>::max() ||
            (i + 1 < numbers.size()) == (comma == std::string_view::npos)) {
            throw UsageError(std::string(what) + " " + std::string(text) + ": not a view" + allowed);
        }
        numbers[i] = *number;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    const FrameView view{static_cast<int32_t>(numbers[0]), static_cast<int32_t>(numbers[1]),
                         static_cast<int32_t>(numbers[2]), static_cast<int32_t>(numbers[3]),
                         static_cast<int32_t>(numbers[4]), static_cast<int32_t>(numbers[5])};
    if (view.width < 1 || view.height < 1 || view.outWidth < 1 || view.outHeight < 1 ||
        view.outWidth > view.width || view.outHeight > view.height) {
        throw UsageError(std::string(what) + " " + std::string(text) + ": not a view" + allowed);
    }
    return view;
}

void checkFrameView(std::string_view what, const FrameView &view, int32_t width, int32_t height) {
    // Added in 64 bits, since x and width may each be near the int32_t maximum. The end is
    // exclusive: in a 1920 wide frame, x 1900 with width 20 passes and x 1901 does not.
    if (static_cast<int64_t>(view.x) + view.width > width || static_cast<int64_t>(view.y) + view.height > height) {
        throw UsageError(std::string(what) + " " + frameViewText(view) + ": reaches outside the frame; allowed a region within " +
                         std::to_string(width) + " x " + std::to_string(height));
    }
}

}  // namespace vozezuva::cli::preview
