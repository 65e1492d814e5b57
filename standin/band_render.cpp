// The band renderer: splitting a frame into bands, each band's views, halo and
// retry. The bands run on the process's worker pool (worker_pool.h).
#include "standin/band_render.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "standin/band_halo.h"
#include "standin/host_errors.h"
#include "standin/smoothing.h"
#include "standin/worker_pool.h"

namespace vozezuva::standin {

namespace {

// The split of a frame that is smoothed (bandSplit): tapered like the others'
// (below), down to bands of at least this many rows and pixels (one render
// command costs 0.03 to 0.13 ms beyond its pixels: 240 parameter fetches for the
// speed integral at frame 240, the noise lattice)...
constexpr int64_t kMinBandRows = 8;
constexpr int64_t kMinBandPixels = int64_t{1} << 17;
// ...and with at most one halo row for this many of its own. A halo row costs
// nearly as much as an own row (the plug-in renders it, the host smooths it),
// so 3840 x 2160 at Grain Size 1 on 15 threads is 48 bands from 73 rows down to
// 38 (each grown to the smoothing's row groups, BandSplit::haloRows), 13 % more
// rows rendered, in place (renderInBands). Equal bands of 36 rows (60 of
// them) rendered 16 % more rows for the same close finish; fewer, larger equal
// bands (45 of 48 rows) left the threads unevenly loaded at the end, and on the
// otherwise idle 15-processor machine, median of 5, 45 equal bands took 13.4
// ms, 60 12.5, 120 13.0 (30 14.3, 15 14.8). On 8 processors of the machine,
// others loaded, interleaved (bench/frame_bands_bench.cpp), 4K Grain tapered
// to 36 rows (37 bands) took 16.0 to 16.9 ms against 17.2 to 18.0 for the 32
// equal bands before.
constexpr int64_t kHaloShare = 6;
// Without smoothing the bands are tapered (BandSplit::tailRows), down to bands
// of at least kMinBandRows rows and this many pixels: 3840 x 2160 on 15 threads
// is 71 bands, from 72 rows down to 18. Equal bands leave each thread, on
// average, half a band idle at the end of the frame, and a processor slowed
// down (another process on it; on this virtual machine one core may run 30 %
// slower than another) holds the frame up by most of a band. The last bands
// cannot be much smaller: a band costs 0.015 ms (Uniform) to 0.15 ms (the
// B-spline kinds set up their strips again) beyond its pixels. Measured with
// the 15-thread band shape on 3 threads (3840 x 432, 3 processors of the
// machine, others loaded), median of 60 frames against 12 equal bands: 3 to
// 8 % faster for every kind but Grain, tails of 9 or 18 rows alike.
constexpr int64_t kMinTailPixels = int64_t{1} << 16;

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

// The halo rows of a band whose halo rows are the frame's own: the rows the
// band's command will write over in its neighbours, kept in this thread's
// buffer (grown as needed, like scratchRows) and put back after it.
class KeptRows {
public:
    KeptRows(Image &output, int32_t viewFirst, int32_t above, int32_t end, int32_t below)
        : output_(output), viewFirst_(viewFirst), above_(above), end_(end), below_(below) {
        thread_local std::vector<uint8_t> buffer;
        const std::size_t size = rowSize() * static_cast<std::size_t>(above + below);
        if (buffer.size() < size) buffer.resize(size);
        kept_ = buffer.data();
        forEachRow([](uint8_t *frame, uint8_t *kept, std::size_t n) { std::memcpy(kept, frame, n); });
    }
    ~KeptRows() {
        forEachRow([](uint8_t *frame, uint8_t *kept, std::size_t n) { std::memcpy(frame, kept, n); });
    }
    KeptRows(const KeptRows &) = delete;
    KeptRows &operator=(const KeptRows &) = delete;

private:
    std::size_t rowSize() const { return static_cast<std::size_t>(output_.width) * 4; }
    template <class Copy>
    void forEachRow(Copy copy) {
        uint8_t *kept = kept_;
        const auto rows = [&](int32_t first, int32_t count) {
            for (int32_t y = first; y < first + count; ++y, kept += rowSize()) {
                copy(output_.pixel(0, y), kept, rowSize());
            }
        };
        rows(viewFirst_, above_);
        rows(end_, below_);
    }

    Image &output_;
    int32_t viewFirst_, above_, end_, below_;
    uint8_t *kept_ = nullptr;
};

// One band: its own rows [first, end) of the frame rendered with `support` halo
// rows on each side (fewer at the frame's edges), retried once with a larger
// halo when the smoothing asks for it. Up to `inPlaceSupport` halo rows a side,
// the band's views are the frame's own rows, halo included (renderInBands sees
// to it that no neighbour is running then); beyond, its output is its own.
// In place, the neighbours' rows its halo writes over are kept and put back
// when `keepNeighbours` (they are final); otherwise they belong to bands that
// have not started yet, whose commands write every one of them again.
CommandResult renderOneBand(EffectInstance &effect, const RenderRequest &sized, Image &input,
                            Image &output, BandRows rows, int32_t support,
                            int32_t inPlaceSupport, bool keepNeighbours,
                            const BandStarting &starting) {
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
        // The input view stops at the band's last row: the plug-in pairs input
        // and output rows from the top and works on the rows both views hold,
        // so the halo rows below, which the smoothing needs in the output
        // alone, are not combined with the input only to be thrown away.
        const int32_t inputRows = viewRows - below;
        if (starting) starting(rows, BandRows{viewFirst, viewFirst + inputRows});
        const PixelWorld source = rowsOf(input, viewFirst, inputRows);

        // Without halo rows the band writes straight into its rows of the frame.
        // With few, it writes there too, over its neighbours' rows around it,
        // which are kept aside and put back once the command has returned: 2 x
        // support rows copied instead of the band's own rows twice (measured
        // on a 4K Grain frame on one core: 9 ms of 107 for the two copies).
        if (above + below == 0 || support <= inPlaceSupport) {
            CommandResult result;
            {
                const KeptRows kept(output, viewFirst, keepNeighbours ? above : 0, rows.end,
                                    keepNeighbours ? below : 0);
                result = effect.renderBand(band, source, rowsOf(output, viewFirst, viewRows), halo);
            }
            if (result.code == kHostErrorShortHalo && attempt == 0 && halo.needed > support) {
                support = halo.needed;
                continue;
            }
            return result;
        }

        // Otherwise the band renders into an output of its own: this thread's,
        // kept from band to band (fresh memory would cost page faults in every
        // band); its own rows start as the frame's, so pixels the command leaves
        // alone come back unchanged, and its halo rows as zeros.
        const std::size_t rowSize = static_cast<std::size_t>(output.width) * 4;
        const PixelWorld target = scratchRows(output, viewRows);
        uint8_t *const start = target.pixels;
        const auto rowOf = [&](int32_t y) {
            return start + static_cast<std::size_t>(y - viewFirst) * rowSize;
        };
        std::memset(rowOf(viewFirst), 0, static_cast<std::size_t>(above) * rowSize);
        for (int32_t y = rows.first; y < rows.end; ++y) {
            std::memcpy(rowOf(y), output.pixel(0, y), rowSize);
        }
        std::memset(rowOf(rows.end), 0, static_cast<std::size_t>(below) * rowSize);
        CommandResult result = effect.renderBand(band, source, target, halo);
        if (result.code == kHostErrorShortHalo && attempt == 0 && halo.needed > support) {
            support = halo.needed;
            continue;
        }
        for (int32_t y = rows.first; y < rows.end; ++y) {
            std::memcpy(output.pixel(0, y), rowOf(y), rowSize);
        }
        return result;
    }
}

// The order in which the bands of a frame rendered in place start, so that no
// two neighbours run at once: every even band first, in order; then each later
// task takes the first odd band whose even neighbours have ended and put their
// halo rows back (so it finds their rows done when it writes over them in
// turn), or waits until there is one. Even bands never wait, and all of them
// start before any odd one (the pool starts tasks in order), so every wait
// ends.
class InPlaceOrder {
public:
    explicit InPlaceOrder(int32_t count)
        : count_(count), ended_(static_cast<std::size_t>(count)), taken_(ended_) {}

    // The band that task `task` of the frame renders.
    int32_t take(int32_t task) {
        if (task < (count_ + 1) / 2) return 2 * task;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            for (int32_t i = 1; i < count_; i += 2) {
                if (!taken_[at(i)] && ended_[at(i - 1)] && (i + 1 == count_ || ended_[at(i + 1)])) {
                    taken_[at(i)] = true;
                    return i;
                }
            }
            ++waiting_;
            changed_.wait(lock);
            --waiting_;
        }
    }

    // Band `band` has ended, its halo rows put back.
    void ended(int32_t band) {
        if (band % 2 == 1) return;  // no one waits for an odd band
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ended_[at(band)] = true;
            wake = waiting_ > 0;
        }
        if (wake) changed_.notify_all();
    }

private:
    static std::size_t at(int32_t band) { return static_cast<std::size_t>(band); }

    int32_t count_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> ended_;  // even bands, under mutex_
    std::vector<bool> taken_;  // odd bands, under mutex_
    int32_t waiting_ = 0;
};

}  // namespace

BandRows bandRows(int32_t height, int32_t count, int32_t index) {
    const auto edge = [height, count](int32_t i) {
        return static_cast<int32_t>(static_cast<int64_t>(height) * i / count);
    };
    return {edge(index), edge(index + 1)};
}

std::vector<BandRows> splitRows(int32_t height, const BandSplit &split) {
    std::vector<BandRows> rows;
    if (split.tailRows > 0) {
        const int64_t share = int64_t{2} * std::max(split.threads, 1);
        const int64_t halo = std::max(split.haloRows, 0);
        for (int32_t first = 0; first < height;) {
            const int64_t left = height - first;
            int64_t size =
                std::min<int64_t>(left, std::max<int64_t>(split.tailRows, (left + share - 1) / share));
            if (halo > 0 && size < left) {
                // Up to a whole number of the smoothing's row groups, halos
                // included; a remainder smaller than a group joins this band.
                const int64_t withHalos = size + (first > 0 ? halo : 0) + halo;
                size += (kSmoothingRowsAtOnce - withHalos % kSmoothingRowsAtOnce) % kSmoothingRowsAtOnce;
                if (left - size < kSmoothingRowsAtOnce) size = left;
            }
            rows.push_back({first, static_cast<int32_t>(first + size)});
            first = rows.back().end;
        }
        if (static_cast<int64_t>(rows.size()) >= split.bands) return rows;
        rows.clear();  // more bands asked for than the taper makes: equal ones
    }
    const int32_t count = std::clamp(split.bands, 1, std::max(height, 1));
    rows.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) rows.push_back(bandRows(height, count, i));
    return rows;
}

BandSplit taperedSplit(int32_t height, int threads, int32_t tailRows, int32_t haloRows) {
    BandSplit split{1, std::max(threads, 1), std::max(tailRows, 1), std::max(haloRows, 0)};
    split.bands = std::max<int32_t>(1, static_cast<int32_t>(splitRows(height, split).size()));
    if (split.bands == 1) return {1, 1};
    return split;
}

BandSplit bandSplit(int32_t width, int32_t height, int threads, int32_t support) {
    if (threads <= 1 || height <= 1) return {1, 1};
    const auto rowsFor = [width](int64_t pixels) {
        return (pixels + width - 1) / std::max<int32_t>(width, 1);
    };
    const int64_t tail =
        support <= 0 ? std::max<int64_t>(kMinBandRows, rowsFor(kMinTailPixels))
                     : std::max<int64_t>({kMinBandRows, rowsFor(kMinBandPixels),
                                          int64_t{kHaloShare} * 2 * support});
    // At most height / threads rows a band at the end, so that there are never
    // fewer bands than threads while there are rows for them.
    const BandSplit tapered = taperedSplit(
        height, threads, static_cast<int32_t>(std::clamp<int64_t>(tail, 1, std::max(height / threads, 1))),
        std::max(support, 0));
    // Smoothed bands fewer than two a thread cannot render in place, and so
    // short a taper would leave one thread a band more than the others (1920 x
    // 1080 on 15 threads: 15 bands of 69 rows and one of 45): one equal band a
    // thread then.
    if (support > 0 && tapered.bands < 2 * int64_t{threads}) {
        return {static_cast<int32_t>(std::min<int64_t>(threads, height)), threads};
    }
    return tapered;
}

CommandResult renderInBands(EffectInstance &effect, const RenderRequest &request, Image &input,
                            Image &output, int threads, const BandFinished &finished,
                            const BandStarting &starting) {
    return renderInBands(effect, request, input, output,
                         bandSplit(input.width, input.height, threads, effect.lastSmoothingSupport()), finished,
                         starting);
}

CommandResult renderInBands(EffectInstance &effect, const RenderRequest &request, Image &input,
                            Image &output, BandSplit split, const BandFinished &finished,
                            const BandStarting &starting) {
    const RenderRequest sized = withLayerSize(request, input);
    if (split.bands <= 1 || !splittable(sized, input, output)) {
        if (starting) starting(BandRows{0, input.height}, BandRows{0, input.height});
        CommandResult whole = effect.render(request, input, output);
        if (finished) finished(BandRows{0, output.height});
        return whole;
    }
    const std::vector<BandRows> layout = splitRows(input.height, split);
    const auto count = static_cast<int32_t>(layout.size());
    const auto rowsOfBand = [&layout](int32_t i) { return layout[static_cast<std::size_t>(i)]; };

    // Bands render in place, over their neighbours' rows (renderOneBand), when
    // the frame starts with a support that two halos take at most the rows of
    // the smallest band: then the halos written into a band by its two
    // neighbours never overlap, and InPlaceOrder keeps neighbours from running
    // at once.
    // That takes two bands a thread at least: with fewer, the odd bands would
    // wait for a first round of even ones, and the frame take two bands' time.
    // The first and the last band are written over by one neighbour alone, and
    // never past the frame's edge, so only the bands between them count (the
    // last band of a tapered split may be a few rows).
    const int32_t startSupport = effect.lastSmoothingSupport();
    int32_t smallestBand = input.height;
    for (std::size_t i = 1; i + 1 < layout.size(); ++i) {
        smallestBand = std::min(smallestBand, layout[i].end - layout[i].first);
    }
    const int64_t threads =
        std::min<int64_t>(std::max(split.threads, 1), WorkerPool::shared().workers() + 1);
    const int32_t inPlaceSupport = startSupport > 0 && int64_t{startSupport} * 2 <= smallestBand &&
                                           count >= 2 * threads
                                       ? smallestBand / 2
                                       : 0;
    InPlaceOrder order(count);

    // A band's rows are final once no command writes over them any more: in
    // place, an even band's once the odd bands beside it have put them back.
    std::mutex finalMutex;
    std::vector<bool> over(static_cast<std::size_t>(count), false);
    std::vector<bool> told(static_cast<std::size_t>(count), false);
    const auto tellFinal = [&](int32_t i) {
        if (!finished) return;
        if (inPlaceSupport == 0) {
            finished(rowsOfBand(i));
            return;
        }
        int32_t final[3];
        int32_t finals = 0;
        {
            const std::lock_guard<std::mutex> lock(finalMutex);
            over[static_cast<std::size_t>(i)] = true;
            const auto done = [&](int32_t b) { return b < 0 || b >= count || over[static_cast<std::size_t>(b)]; };
            for (int32_t e = i - 1; e <= i + 1; ++e) {
                if (e < 0 || e >= count || e % 2 == 1 || told[static_cast<std::size_t>(e)]) continue;
                if (!done(e - 1) || !done(e) || !done(e + 1)) continue;
                told[static_cast<std::size_t>(e)] = true;
                final[finals++] = e;
            }
        }
        if (i % 2 == 1) finished(rowsOfBand(i));
        for (int32_t k = 0; k < finals; ++k) finished(rowsOfBand(final[k]));
    };

    std::vector<CommandResult> results(static_cast<std::size_t>(count));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    const auto band = [&](int32_t task) {
        const int32_t i = inPlaceSupport > 0 ? order.take(task) : task;
        try {
            // The support the latest band needed: after a change of Grain Size
            // only the bands that start before one has been refused render twice.
            results[static_cast<std::size_t>(i)] =
                renderOneBand(effect, sized, input, output, rowsOfBand(i),
                              effect.lastSmoothingSupport(), inPlaceSupport, i % 2 == 1,
                              starting);
        } catch (...) {
            errors[static_cast<std::size_t>(i)] = std::current_exception();
        }
        if (inPlaceSupport > 0) order.ended(i);
        tellFinal(i);
    };
    WorkerPool::shared().run(count, band, static_cast<int32_t>(threads));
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
