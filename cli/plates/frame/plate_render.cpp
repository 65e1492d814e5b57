#include "cli/plates/frame/plate_render.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/io/image_header.h"

namespace vozezuva::cli::plates {
namespace {

constexpr int64_t kMostBandPixels = int64_t{1} << 17;
constexpr int64_t kLeastBandPixels = int64_t{1} << 14;
// Half the last-level cache of the build machine (32 MB for its 15 cores); the
// system's own figure is not to be trusted on a virtual machine (this one's
// sysconf says 256 MB). The split never changes a byte.
constexpr int64_t kCacheBudget = int64_t{16} << 20;

// Which rows of the frame are made: a band claims the rows it reads that no
// one has claimed, makes them, and then waits for the rest, which other bands
// are making (never waiting themselves while they do, so every wait ends).
class MadeRows {
public:
    explicit MadeRows(int height) : state_(new std::atomic<uint8_t>[static_cast<std::size_t>(height)]) {
        for (int y = 0; y < height; ++y) state_[static_cast<std::size_t>(y)].store(kNone, std::memory_order_relaxed);
    }
    bool claim(int y) {
        uint8_t none = kNone;
        return at(y).compare_exchange_strong(none, kMaking, std::memory_order_relaxed);
    }
    void made(int y) { at(y).store(kMade, std::memory_order_release); }
    void waitFor(int y) {
        while (at(y).load(std::memory_order_acquire) != kMade) std::this_thread::yield();
    }

private:
    static constexpr uint8_t kNone = 0, kMaking = 1, kMade = 2;
    std::atomic<uint8_t> &at(int y) { return state_[static_cast<std::size_t>(y)]; }
    std::unique_ptr<std::atomic<uint8_t>[]> state_;
};

// The bands' working values in `frame.bands`: one entry a band in flight,
// taken when it starts and given back once its change is added.
class BandSlots {
public:
    BandSlots(ModuleFrame &frame, int width) : frame_(frame), width_(width) {}

    WorkingRows take(standin::BandRows own) {
        BandWorking *slot = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (BandWorking &each : frame_.bands) {
                if (each.first == own.first) slot = &each;  // a band started again
            }
            for (auto it = frame_.bands.begin(); !slot && it != frame_.bands.end(); ++it) {
                if (it->first < 0) slot = &*it;
            }
            if (!slot) slot = &frame_.bands.emplace_back();
            slot->first = own.first;
        }
        const std::size_t size = static_cast<std::size_t>(own.end - own.first) * 3 * static_cast<std::size_t>(width_);
        if (slot->values.size() < size) slot->values.resize(size);
        return {slot->values.data(), own.first, width_};
    }

    // The band's values, or none where it never started.
    WorkingRows find(standin::BandRows own) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (BandWorking &each : frame_.bands) {
            if (each.first == own.first) return {each.values.data(), own.first, width_};
        }
        return {};
    }

    void giveBack(standin::BandRows own) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (BandWorking &each : frame_.bands) {
            if (each.first == own.first) each.first = -1;
        }
    }

private:
    std::mutex mutex_;
    ModuleFrame &frame_;
    int width_;
};

// The module's frame sized for `plate`, its bytes left to be written.
void sizeFrame(const Plate &plate, ModuleFrame &frame) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    if (frame.image.width != desc.width || frame.image.height != desc.height ||
        frame.image.rowBytes != 4 * desc.width) {
        frame.image = standin::Image(desc.width, desc.height);
    }
    frame.working.clear();
    for (BandWorking &each : frame.bands) each.first = -1;
}

// The band renderer's split, with bands small enough that those in flight on
// every thread (plate rows, bytes in and out and working values, 28 bytes a
// pixel of half RGBA) fit in kCacheBudget, so that they are still
// there between a band's two halves; at most kMostBandPixels even on one
// thread, at least kLeastBandPixels (a render command costs 0.03 to 0.13 ms
// beyond its pixels), and never so many that a band's halo rows for the
// smoothing come to more than one an eight of its own. 4K half RGBA, the
// path's own work (one core of the build machine, shared, Uniform): 1 thread
// 104 ms in one band, 77 ms in 64; 15 threads on three cores, 28.8 ms in 60
// bands, 25.5 in 120, 24.9 in 240, 25.9 in 480.
standin::BandSplit fusedSplit(const Plate &plate, int threads, int32_t support) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    standin::BandSplit split = standin::bandSplit(desc.width, desc.height, threads, support);
    split.threads = std::max(threads, 1);
    const int64_t perPixel = static_cast<int64_t>(desc.pixel_bytes()) + 20;
    const int64_t bandPixels =
        std::clamp<int64_t>(kCacheBudget / (perPixel * split.threads), kLeastBandPixels, kMostBandPixels);
    const int64_t bySize = (int64_t{desc.width} * desc.height + bandPixels - 1) / bandPixels;
    const int64_t byHalo = support > 0 ? desc.height / (int64_t{16} * support) : desc.height;
    split.bands = static_cast<int32_t>(std::max<int64_t>(split.bands, std::min(bySize, byHalo)));
    return split;
}

}  // namespace

standin::CommandResult renderPlate(standin::EffectInstance &effect, const standin::RenderRequest &request,
                                   Plate &plate, ModuleFrame &frame, standin::Image &output,
                                   ResultDepth depth, standin::BandSplit split, Loops loops) {
    if (holdsModuleBytes(plate) || depth != ResultDepth::Plate) {
        if (depth == ResultDepth::Plate) {
            fillModuleFrame(plate, frame, split.threads, loops);
        } else {
            fillModuleBytes(plate, frame, split.threads, loops);
        }
        const standin::CommandResult result = standin::renderInBands(effect, request, frame.image, output, split);
        if (result.code == 0) addModuleResult(plate, frame, output, depth, split.threads, loops);
        return result;
    }
    sizeFrame(plate, frame);
    const int width = frame.image.width;
    MadeRows made(frame.image.height);
    BandSlots slots(frame, width);
    std::mutex failureMutex;
    std::exception_ptr failure;

    const auto starting = [&](const standin::BandRows &own, const standin::BandRows &reads) {
        // What the band makes of each row it reads: the bytes of the rows it
        // claimed, and the working values of its own rows (kept for its way
        // back even where a neighbour made the bytes). Runs of rows alike go
        // in one call.
        enum Make : uint8_t { kNothing = 0, kBytes = 1, kWorking = 2 };
        std::vector<uint8_t> make(static_cast<std::size_t>(reads.end - reads.first));
        for (int y = reads.first; y < reads.end; ++y) {
            uint8_t &what = make[static_cast<std::size_t>(y - reads.first)];
            what = (made.claim(y) ? kBytes : kNothing) | (y >= own.first && y < own.end ? kWorking : kNothing);
        }
        try {
            const WorkingRows working = slots.take(own);
            for (int y = reads.first; y < reads.end;) {
                const uint8_t what = make[static_cast<std::size_t>(y - reads.first)];
                int end = y + 1;
                while (end < reads.end && make[static_cast<std::size_t>(end - reads.first)] == what) ++end;
                if (what != kNothing) {
                    toModuleRows(plate, (what & kBytes) ? &frame.image : nullptr,
                                 (what & kWorking) ? working : WorkingRows{}, y, end, loops);
                }
                y = end;
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
        for (int y = reads.first; y < reads.end; ++y) {
            if (make[static_cast<std::size_t>(y - reads.first)] & kBytes) made.made(y);
        }
        for (int y = reads.first; y < reads.end; ++y) made.waitFor(y);
    };
    const auto finished = [&](const standin::BandRows &own) {
        const WorkingRows working = slots.find(own);
        if (!working.values) return;
        try {
            addResultRows(plate, frame.image, output, working, own.first, own.end, loops);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
        slots.giveBack(own);
    };
    const standin::CommandResult result =
        standin::renderInBands(effect, request, frame.image, output, split, finished, starting);
    if (failure) std::rethrow_exception(failure);
    return result;
}

standin::CommandResult renderPlate(standin::EffectInstance &effect, const standin::RenderRequest &request,
                                   Plate &plate, ModuleFrame &frame, standin::Image &output,
                                   ResultDepth depth, int threads) {
    const standin::BandSplit split = fusedSplit(plate, threads, effect.lastSmoothingSupport());
    return renderPlate(effect, request, plate, frame, output, depth, split);
}

}  // namespace vozezuva::cli::plates
