// The band renderer: splitting a frame into bands, each band's views, halo and
// retry. The bands run on the process's worker pool (worker_pool.h).
#include "standin/band_render.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "standin/band_halo.h"
#include "standin/host_errors.h"
#include "standin/worker_pool.h"

namespace vozezuva::standin {

namespace {

// The split (bandSplit): up to this many bands a thread...
constexpr int64_t kBandsPerThread = 4;
// ...each at least this many rows and pixels (one render command costs 0.03 to
// 0.13 ms beyond its pixels: 240 parameter fetches for the speed integral at
// frame 240, the noise lattice)...
constexpr int64_t kMinBandRows = 8;
constexpr int64_t kMinBandPixels = int64_t{1} << 17;
// ...and with at most one halo row for this many of its own.
constexpr int64_t kHaloShare = 16;

// originY - row as the 32-bit difference that wraps, as the plug-in measures
// positions (written so that no signed overflow can happen).
int32_t shiftedOrigin(int32_t origin, int32_t row) {
    const uint32_t bits = static_cast<uint32_t>(origin) - static_cast<uint32_t>(row);
    if (bits <= 0x7FFFFFFFu) return static_cast<int32_t>(bits);
    return static_cast<int32_t>(bits - 0x80000000u) + INT32_MIN;
}

// The layer's height at the current resolution as the render command states it:
// the full height times the numerator over the denominator, in unsigned 32-bit
// arithmetic; a zero denominator is full resolution.
int64_t layerRowsAtResolution(const RenderRequest &sized) {
    const HostRatio ratio = sized.downsampleY;
    if (ratio.den == 0) return sized.layerHeight;
    const uint32_t product =
        static_cast<uint32_t>(sized.layerHeight) * static_cast<uint32_t>(ratio.num);
    return static_cast<int32_t>(product / ratio.den);
}

bool splittable(const RenderRequest &sized, const Image &input, const Image &output) {
    return input.width == output.width && input.height == output.height && input.height > 1 &&
           input.width > 0 && input.height <= layerRowsAtResolution(sized);
}

PixelWorld rowsOf(Image &image, int32_t first, int32_t count) {
    PixelWorld view = image.world();
    view.pixels = image.pixel(0, first);
    view.height = count;
    return view;
}

// A band output of `rows` rows shaped like the frame's output, packed rows, in
// this thread's buffer (grown as needed, never given back while the thread
// lives: at most one band's output per thread).
PixelWorld scratchRows(const Image &like, int32_t rows) {
    thread_local std::vector<uint8_t> buffer;
    const std::size_t rowSize = static_cast<std::size_t>(like.width) * 4;
    const std::size_t size = rowSize * static_cast<std::size_t>(rows);
    if (buffer.size() < size) buffer.resize(size);
    PixelWorld view{};
    view.pixels = buffer.data();
    view.rowBytes = static_cast<int32_t>(rowSize);
    view.width = like.width;
    view.height = rows;
    return view;
}

// One band: its own rows [first, end) of the frame rendered with `support` halo
// rows on each side (fewer at the frame's edges), retried once with a larger
// halo when the smoothing asks for it.
CommandResult renderOneBand(EffectInstance &effect, const RenderRequest &sized, Image &input,
                            Image &output, BandRows rows, int32_t support) {
    for (int attempt = 0;; ++attempt) {
        const int32_t above = std::min(support, rows.first);
        const int32_t below = std::min(support, input.height - rows.end);
        const int32_t viewFirst = rows.first - above;
        const int32_t viewRows = rows.end - rows.first + above + below;

        BandHalo halo;
        halo.above = viewFirst == 0 ? BandHalo::kFrameEdge : above;
        halo.below = viewFirst + viewRows == input.height ? BandHalo::kFrameEdge : below;

        RenderRequest band = sized;
        band.originY = shiftedOrigin(sized.originY, viewFirst);

        // Without halo rows the band writes straight into its rows of the frame;
        // with them it needs an output of its own, since its halo rows are the
        // neighbouring bands' own rows. That output is this thread's, kept from
        // band to band (fresh memory would cost page faults in every band); its
        // own rows start as the frame's, so pixels the command leaves alone come
        // back unchanged, and its halo rows as zeros.
        const bool ownOutput = above + below > 0;
        PixelWorld target;
        const std::size_t rowSize = static_cast<std::size_t>(output.width) * 4;
        if (ownOutput) {
            target = scratchRows(output, viewRows);
            uint8_t *const start = target.pixels;
            const auto rowOf = [&](int32_t y) {
                return start + static_cast<std::size_t>(y - viewFirst) * rowSize;
            };
            std::memset(rowOf(viewFirst), 0, static_cast<std::size_t>(above) * rowSize);
            for (int32_t y = rows.first; y < rows.end; ++y) {
                std::memcpy(rowOf(y), output.pixel(0, y), rowSize);
            }
            std::memset(rowOf(rows.end), 0, static_cast<std::size_t>(below) * rowSize);
        } else {
            target = rowsOf(output, rows.first, viewRows);
        }
        CommandResult result = effect.renderBand(band, rowsOf(input, viewFirst, viewRows), target, halo);
        if (result.code == kHostErrorShortHalo && attempt == 0 && halo.needed > support) {
            support = halo.needed;
            continue;
        }
        if (ownOutput) {
            for (int32_t y = rows.first; y < rows.end; ++y) {
                std::memcpy(output.pixel(0, y),
                            target.pixels + static_cast<std::size_t>(y - viewFirst) * rowSize,
                            rowSize);
            }
        }
        return result;
    }
}

}  // namespace

BandRows bandRows(int32_t height, int32_t count, int32_t index) {
    const auto edge = [height, count](int32_t i) {
        return static_cast<int32_t>(static_cast<int64_t>(height) * i / count);
    };
    return {edge(index), edge(index + 1)};
}

BandSplit bandSplit(int32_t width, int32_t height, int threads, int32_t support) {
    if (threads <= 1 || height <= 1) return {1, 1};
    const int64_t rowsEach = std::max<int64_t>(
        {kMinBandRows, (kMinBandPixels + width - 1) / std::max<int32_t>(width, 1),
         int64_t{kHaloShare} * 2 * support});
    const int64_t perThread = std::clamp<int64_t>(height / (rowsEach * threads), 1, kBandsPerThread);
    return {static_cast<int32_t>(std::min<int64_t>(perThread * threads, height)), threads};
}

CommandResult renderInBands(EffectInstance &effect, const RenderRequest &request, Image &input,
                            Image &output, int threads, const BandFinished &finished) {
    return renderInBands(effect, request, input, output,
                         bandSplit(input.width, input.height, threads, effect.lastSmoothingSupport()), finished);
}

CommandResult renderInBands(EffectInstance &effect, const RenderRequest &request, Image &input,
                            Image &output, BandSplit split, const BandFinished &finished) {
    const RenderRequest sized = withLayerSize(request, input);
    if (split.bands <= 1 || !splittable(sized, input, output)) {
        CommandResult whole = effect.render(request, input, output);
        if (finished) finished(BandRows{0, output.height});
        return whole;
    }
    const int32_t count = std::min<int32_t>(split.bands, input.height);

    std::vector<CommandResult> results(static_cast<std::size_t>(count));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    const auto band = [&](int32_t i) {
        try {
            // The support the latest band needed: after a change of Grain Size
            // only the bands that start before one has been refused render twice.
            const BandRows rows = bandRows(input.height, count, i);
            results[static_cast<std::size_t>(i)] =
                renderOneBand(effect, sized, input, output, rows, effect.lastSmoothingSupport());
            if (finished) finished(rows);
        } catch (...) {
            errors[static_cast<std::size_t>(i)] = std::current_exception();
        }
    };
    WorkerPool::shared().run(count, band, std::max(split.threads, 1));
    for (const std::exception_ptr &error : errors) {
        if (error) std::rethrow_exception(error);
    }

    const auto failed = std::find_if(results.begin(), results.end(),
                                     [](const CommandResult &r) { return r.code != 0; });
    CommandResult frame = failed != results.end() ? *failed : results.front();
    if (frame.messageShown()) effect.showMessage(frame.message);
    return frame;
}

}  // namespace vozezuva::standin
