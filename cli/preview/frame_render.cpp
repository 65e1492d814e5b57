#include "cli/preview/frame_render.h"

#include <algorithm>
#include <cstring>

#include "standin/band_render.h"
#include "standin/worker_pool.h"

namespace vozezuva::cli::preview {
namespace {

// Pieces of at least this many bytes: smaller ones cost the pool more to hand
// out than the copy.
constexpr std::size_t kMinimumPieceBytes = std::size_t{128} << 10;

// Copies `from` into `to` (their bytes the same size) and clears `cleared`, in
// pieces on the pool's threads: on one thread a 960 x 540 frame's two 2 MB
// passes took 0.4 ms before any band could start, a fifth of such a frame's
// render on every processor.
void refill(const std::vector<uint8_t> &from, std::vector<uint8_t> &to, std::vector<uint8_t> &cleared) {
    const std::size_t size = std::max(from.size(), cleared.size());
    const auto pieces = static_cast<int32_t>(std::clamp<std::size_t>(size / kMinimumPieceBytes, 1, 64));
    const auto span = [&](std::size_t total, int32_t piece) {
        const std::size_t first = total * static_cast<std::size_t>(piece) / static_cast<std::size_t>(pieces);
        const std::size_t end = total * static_cast<std::size_t>(piece + 1) / static_cast<std::size_t>(pieces);
        return std::pair{first, end};
    };
    standin::WorkerPool::shared().run(pieces, [&](int32_t piece) {
        const auto [first, end] = span(from.size(), piece);
        if (end > first) std::memcpy(to.data() + first, from.data() + first, end - first);
        const auto [clearFirst, clearEnd] = span(cleared.size(), piece);
        std::fill(cleared.begin() + static_cast<std::ptrdiff_t>(clearFirst),
                  cleared.begin() + static_cast<std::ptrdiff_t>(clearEnd), uint8_t{0});
    });
}

}  // namespace

int frameBands() { return std::clamp(standin::usableProcessors(), 1, 64); }

standin::CommandResult renderFrame(standin::EffectInstance &effect,
                                   const standin::RenderRequest &request,
                                   const standin::Image &plate, standin::Image &input,
                                   standin::Image &output, const standin::BandFinished &finished) {
    // Into input's own memory where it is large enough (resize keeps it).
    input.width = plate.width;
    input.height = plate.height;
    input.rowBytes = plate.rowBytes;
    input.bytes.resize(plate.bytes.size());
    const bool reused = output.width == plate.width && output.height == plate.height && output.rowBytes == plate.width * 4;
    if (!reused) output = standin::Image(plate.width, plate.height);  // cleared already
    std::vector<uint8_t> nothing;
    refill(plate.bytes, input.bytes, reused ? output.bytes : nothing);
    return standin::renderInBands(effect, request, input, output, frameBands(), finished);
}

}  // namespace vozezuva::cli::preview
