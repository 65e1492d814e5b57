// The running-sum box blur behind the host's smoothing operation; smoothing.h
// states exactly what it computes.
//
// One sweep down the image does all six passes. Four rows at a time go through
// the three passes along the rows, their pixels side by side in a line buffer,
// all four bytes of a pixel at once (alpha is carried along and never written
// back). Each result row then goes into the first of three column passes; each
// keeps a running sum per byte and the last 2b + 2 rows it was given, and hands
// a row on as soon as the rows below it that the row depends on have arrived.
// The third writes the colour bytes back in place, into a row the sweep has
// read long before. So the working memory is a few rows (for Grain Size 1 at
// full resolution about 0.4 MB for a 3840-pixel line, within a core's own
// cache) instead of planes the size of the image, the image is read once and
// written once, the divisions are multiplies, and the sums are 16-bit wherever
// they fit, 16 or 32 bytes to a vector instruction. The sweep is built for AVX2
// and for the baseline, chosen by the processor.
//
// Measured on one pinned core of the AMD EPYC machine, other sessions' builds
// running (bench/smoothing_bench.cpp and a throwaway comparison): 3840 x 2160
// 57 to 68 ms, a 3840 x 150 band 3.8 ms, 1920 x 1080 13.4 ms; the version
// before it (one channel at a time, whole planes, six passes over them) took
// 124 to 200, 7.7 and 28.5 ms, the AVX2 build of this one without AVX2 87, 6.2
// and 22 ms. Since the passes along the rows hold a stretch of sums and divide
// them in loops of their own (boxRows), interleaved with the build before on
// one pinned core, others loaded: 3840 x 2160 68 to 88 -> 48 to 68 ms, a 3840 x
// 42 band 1.25 to 1.36 -> 0.90 to 0.98 ms, 1920 x 1080 16.0 -> 11.8 ms; the
// baseline build 76 to 77 -> 70 to 71 ms (4K).
#include "standin/smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "standin/host_errors.h"
#include "standin/pixel_world_check.h"

// A row pass's sums are vectors that travel only between functions inlined into
// one another (no call passes them), so the calling convention's note about
// them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::standin {

namespace {

constexpr std::size_t kPixelBytes = 4;  // alpha, red, green, blue
// The passes along the rows run on this many rows at once, their pixels side by
// side (pixel x of each row, then pixel x + 1 of each): a running sum is a chain
// of dependent additions along a row, and sixteen bytes at once make it one
// chain of vector additions instead of sixteen scalar ones.
constexpr std::size_t kRowsAtOnce = kSmoothingRowsAtOnce;
constexpr std::size_t kGroupBytes = kRowsAtOnce * kPixelBytes;

// n / d for every n below 256 d, d = 2b + 1, by a multiply and a shift instead
// of a division: m = ceil(2^s / d) with 2^s >= 256 d^2, so the excess
// n (m d - 2^s) / (d 2^s) stays below 1 / d and never carries the quotient past
// the next integer. A pass divides (sum + b), and sum is at most 255 d.
//
// For d below 128 (every Grain Size the parameter allows) the window sums fit
// in 16 bits (255 x 127 + 63 < 2^16), and with s = max(16, 8 + 2 ceil(log2 d))
// so does m (at most ceil(2^22 / 65) = 64529): the quotient is the high half of
// a 16 x 16-bit product shifted by s - 16, which the compiler turns into one
// vector instruction for 8 or 16 values. Beyond, sums are 32-bit and products
// 64-bit.
struct ShortDivider {
    using Sum = uint16_t;
    uint16_t multiplier;
    int extraShift;

    explicit ShortDivider(uint32_t d) {
        int log2d = 0;
        while ((uint32_t{1} << log2d) < d) ++log2d;
        const int shift = std::max(16, 8 + 2 * log2d);
        multiplier = static_cast<uint16_t>(((uint64_t{1} << shift) + d - 1) / d);
        extraShift = shift - 16;
    }
    // The division in two steps, for loops that run each over many values:
    // in one loop the compiler merges the two shifts and widens the product to
    // 32 bits instead of taking its high half.
    uint16_t high(uint16_t n) const {
        return static_cast<uint16_t>((static_cast<uint32_t>(n) * multiplier) >> 16);
    }
    // ...and the shift, for a value or a vector of them (a shift of one value
    // is widened to 32 bits as C++ promotes it, a vector's is not).
    template <class T>
    T shifted(T high) const {
        return static_cast<T>(high >> extraShift);
    }
    uint8_t operator()(uint16_t n) const { return static_cast<uint8_t>(shifted(high(n))); }
};

struct WideDivider {
    using Sum = uint32_t;
    uint64_t multiplier;
    int shift;

    explicit WideDivider(uint32_t d) {
        int log2d = 0;
        while ((uint64_t{1} << log2d) < d) ++log2d;
        shift = 8 + 2 * log2d;
        multiplier = ((uint64_t{1} << shift) + d - 1) / d;
    }
    // The quotient whole, and no shift after it (the steps of ShortDivider).
    uint32_t high(uint32_t n) const {
        return static_cast<uint32_t>((static_cast<uint64_t>(n) * multiplier) >> shift);
    }
    template <class T>
    T shifted(T quotient) const {
        return quotient;
    }
    uint8_t operator()(uint32_t n) const { return static_cast<uint8_t>(high(n)); }
};

// One box pass along kRowsAtOnce lines of n >= 1 pixels, side by side, each
// byte on its own: dst[i] = rounded mean of src[clamp(i - b) .. clamp(i + b)],
// i counting groups of kGroupBytes. VectorBytes is the width of the build's
// vectors (16 for the baseline, 32 for AVX2): wider ones the baseline build
// keeps in memory from one pixel to the next.
template <std::size_t VectorBytes, class Divide>
[[gnu::always_inline]] inline void boxRows(const uint8_t *src, uint8_t *dst, int32_t n, int32_t b, const Divide divide) {
    using Sum = typename Divide::Sum;
    const auto at = [src, n](int64_t i) {
        return src + static_cast<std::size_t>(i < 0 ? 0 : (i >= n ? n - 1 : i)) * kGroupBytes;
    };
    // The window around 0: b + 1 copies of the first pixel (itself and the
    // clamped left side), then b pixels to the right, the clamped ones repeating
    // the last.
    const int32_t inside = std::min(b, n - 1);
    Sum sum[kGroupBytes];
    for (std::size_t c = 0; c < kGroupBytes; ++c) {
        sum[c] = static_cast<Sum>(static_cast<Sum>(b + 1) * src[c] +
                                  static_cast<Sum>(b - inside) * at(n - 1)[c]);
    }
    for (int32_t k = 1; k <= inside; ++k) {
        for (std::size_t c = 0; c < kGroupBytes; ++c) sum[c] = static_cast<Sum>(sum[c] + at(k)[c]);
    }
    // Slide: the pixel entering on the right, then the one leaving on the left
    // (unsigned sums that wrap, whose true value never leaves their range). The
    // sixteen sums of a group are vectors of VectorBytes, the widest the build
    // has; the sums of a stretch of groups are held, then divided, the high
    // halves of the products in one loop (one 16-bit high multiply for 16
    // values), the shifts in another: divided as each group was made, the
    // compiler widened the lanes to 32 bits for it, and the row passes took half
    // the sweep's time.
    constexpr std::size_t kLanes = VectorBytes / sizeof(Sum);
    constexpr std::size_t kParts = kGroupBytes / kLanes;
    using Lanes [[gnu::vector_size(VectorBytes)]] = Sum;
    using Bytes [[gnu::vector_size(kLanes)]] = uint8_t;
    const auto load = [](const uint8_t *p) {
        Bytes bytes;
        std::memcpy(&bytes, p, kLanes);
        return __builtin_convertvector(bytes, Lanes);
    };
    Lanes sums[kParts];
    std::memcpy(sums, sum, sizeof sums);
    const Sum bias = static_cast<Sum>(b);
    constexpr int32_t kStretch = 32;
    alignas(VectorBytes) Sum held[kStretch * kGroupBytes];
    // Clamping is needed only within b of either end.
    const int32_t middleEnd = static_cast<int32_t>(std::max<int64_t>(0, int64_t(n) - b - 1));
    const int32_t middleBegin = std::min(b, middleEnd);
    for (int32_t first = 0; first < n; first += kStretch) {
        const int32_t end = std::min(n, first + kStretch);
        Sum *hold = held;
        const auto step = [&](const uint8_t *entering, const uint8_t *leaving) {
            for (std::size_t part = 0; part < kParts; ++part) {
                const Lanes biased = sums[part] + bias;
                std::memcpy(hold + part * kLanes, &biased, sizeof biased);
                sums[part] += load(entering + part * kLanes) - load(leaving + part * kLanes);
            }
            hold += kGroupBytes;
        };
        int32_t i = first;
        for (; i < std::min(end, middleBegin); ++i) step(at(int64_t(i) + b + 1), at(int64_t(i) - b));
        for (; i < std::min(end, middleEnd); ++i) {
            step(src + static_cast<std::size_t>(i + b + 1) * kGroupBytes,
                 src + static_cast<std::size_t>(i - b) * kGroupBytes);
        }
        for (; i < end; ++i) step(at(int64_t(i) + b + 1), at(int64_t(i) - b));
        uint8_t *out = dst + static_cast<std::size_t>(first) * kGroupBytes;
        const std::size_t count = static_cast<std::size_t>(end - first) * kGroupBytes;
        for (std::size_t k = 0; k < count; ++k) held[k] = divide.high(held[k]);
        for (std::size_t k = 0; k < count; k += kLanes) {
            Lanes quotients;
            std::memcpy(&quotients, held + k, sizeof quotients);
            const Bytes bytes = __builtin_convertvector(divide.shifted(quotients), Bytes);
            std::memcpy(out + k, &bytes, kLanes);
        }
    }
}

// One box pass down the columns, fed one row at a time from the top and handing
// its rows on in order. Row y of its result is the rounded mean of its rows
// clamp(y - b) .. clamp(y + b). It makes the rows [first, end) of its result
// (all h, or fewer when only some rows of the image are wanted), from its rows
// max(first - b, 0) .. min(end + b, h) - 1, which arrive in order. Row y is
// handed on once row min(y + b + 1, h - 1) has arrived, the row the running
// sums step in next (or the last row there is). Until then the rows stay in a
// ring of min(2b + 2, h) rows: when row r arrives, the oldest row still needed
// is r - 2b - 1, so the row it replaces, r - 2b - 2, is done with.
template <class Divide>
class ColumnPass {
public:
    using Sum = typename Divide::Sum;

    // The rows it keeps: min(2b + 2, h).
    static int32_t ringRows(int32_t height, int32_t b) {
        return static_cast<int32_t>(std::min<int64_t>(2 * int64_t{b} + 2, height));
    }

    // `ring` holds ringRows() lines of lineBytes, `sums` lineBytes sums; neither
    // needs to be cleared (a row is read only after it has arrived, or with a
    // weight of 0, and the sums are set when the first row is handed on).
    ColumnPass(std::size_t lineBytes, int32_t height, int32_t b, Divide divide, RowSpan made,
               uint8_t *ring, Sum *sums)
        : line_(lineBytes),
          height_(height),
          b_(b),
          ringRows_(ringRows(height, b)),
          divide_(divide),
          ring_(ring),
          sums_(sums),
          lastInput_(static_cast<int32_t>(std::min<int64_t>(int64_t{made.end} + b, height) - 1)),
          end_(made.end),
          received_(static_cast<int32_t>(std::max<int64_t>(int64_t{made.first} - b, 0))),
          emitted_(made.first) {}

    // The rows it takes, in order: [first, end).
    RowSpan taken() const { return {received_, lastInput_ + 1}; }

    // Where the caller writes the next row, before calling arrived().
    uint8_t *nextRow() { return row(received_); }

    // Takes the row just written at nextRow(); hands every row of the result
    // that can now be handed on to `into` (into.target(y) is where row y goes,
    // into.done(y) follows).
    template <class Into>
    [[gnu::always_inline]] void arrived(const Into &into) {
        ++received_;
        while (emitted_ < end_ &&
               received_ > std::min<int64_t>(int64_t{emitted_} + b_ + 1, lastInput_)) {
            if (!started_) start(emitted_);
            const int32_t y = emitted_++;
            emitRow(y, into.target(y));
            into.done(y);
        }
    }

private:
    uint8_t *row(int64_t y) {
        const int64_t clamped = y < 0 ? 0 : (y >= height_ ? height_ - 1 : y);
        return ring_ + static_cast<std::size_t>(clamped % ringRows_) * line_;
    }

    // The window around row y: the rows of clamp(y - b) .. clamp(y + b), those
    // beyond the first and last row counted as copies of them.
    [[gnu::always_inline]] void start(int32_t y) {
        started_ = true;
        const int64_t low = int64_t{y} - b_;
        const int64_t high = int64_t{y} + b_;
        const auto belowFirst = static_cast<Sum>(low < 0 ? -low : 0);
        const auto beyondLast = static_cast<Sum>(high > height_ - 1 ? high - (height_ - 1) : 0);
        const uint8_t *first = row(0);
        const uint8_t *last = row(height_ - 1);
        Sum *sum = sums_;
        for (std::size_t x = 0; x < line_; ++x) {
            sum[x] = static_cast<Sum>(belowFirst * first[x] + beyondLast * last[x]);
        }
        const int64_t insideEnd = std::min<int64_t>(high, height_ - 1);
        for (int64_t k = std::max<int64_t>(low, 0); k <= insideEnd; ++k) {
            const uint8_t *r = row(k);
            for (std::size_t x = 0; x < line_; ++x) sum[x] = static_cast<Sum>(sum[x] + r[x]);
        }
    }

    [[gnu::always_inline]] void emitRow(int32_t y, uint8_t *out) {
        const uint8_t *entering = row(int64_t(y) + b_ + 1);
        const uint8_t *leaving = row(int64_t(y) - b_);
        Sum *sum = sums_;
        const Sum bias = static_cast<Sum>(b_);
        const Divide divide = divide_;
        for (std::size_t x = 0; x < line_; ++x) {
            out[x] = divide(static_cast<Sum>(sum[x] + bias));
            sum[x] = static_cast<Sum>(sum[x] + entering[x] - leaving[x]);
        }
    }

    std::size_t line_;
    int32_t height_;
    int32_t b_;
    int32_t ringRows_;
    Divide divide_;
    uint8_t *ring_;
    Sum *sums_;
    int32_t lastInput_;  // the last row it is given
    int32_t end_;        // and the end of the rows it makes
    int32_t received_;   // the next row to arrive
    int32_t emitted_;    // the next row to hand on
    bool started_ = false;
};

uint8_t *rowStart(const PixelWorld &image, int32_t y) {
    return image.pixels + static_cast<int64_t>(image.rowBytes) * y;
}

// Where the last column pass hands its rows: the image's colour bytes, in
// place (the sweep has read that row of the image long before), alpha kept.
struct IntoImage {
    PixelWorld image;
    uint8_t *result;  // the line a row is written to first

    uint8_t *target(int32_t) const { return result; }
    [[gnu::always_inline]] void done(int32_t y) const {
        // A pixel as a little-endian word has alpha in its low byte.
        uint8_t *row = rowStart(image, y);
        for (std::size_t p = 0; p < static_cast<std::size_t>(image.width) * kPixelBytes;
             p += kPixelBytes) {
            uint32_t kept, colours;
            std::memcpy(&kept, row + p, kPixelBytes);
            std::memcpy(&colours, result + p, kPixelBytes);
            const uint32_t pixel = (kept & 0xFFu) | (colours & 0xFFFFFF00u);
            std::memcpy(row + p, &pixel, kPixelBytes);
        }
    }
};

// ...and where the others hand theirs: the next pass, which hands its own on.
template <class Pass, class Next>
struct IntoPass {
    Pass &pass;
    const Next &next;

    uint8_t *target(int32_t) const { return pass.nextRow(); }
    [[gnu::always_inline]] void done(int32_t) const { pass.arrived(next); }
};

// The sweep's working memory: its line buffers and the column passes' rings, and
// the passes' sums. A thread keeps both from call to call up to
// kKeptWorkingBytes: a band of a 4K frame at Grain Size 1 needs about 0.4 MB,
// and fresh memory of that size came from the system on every call, cleared
// and page-faulted in (about 70 page faults a call, 60 calls a 4K frame).
// Larger blocks (a large radius on a tall image) are the call's own.
constexpr std::size_t kKeptWorkingBytes = std::size_t{8} << 20;

template <class T>
T *workingBlock(std::vector<T> &own, std::size_t count) {
    thread_local std::vector<T> kept;
    std::vector<T> &block = count * sizeof(T) <= kKeptWorkingBytes ? kept : own;
    if (block.size() < count) block.resize(count);
    return block.data();
}

template <std::size_t VectorBytes, class Divide>
[[gnu::always_inline]] inline void sweep(const PixelWorld &image, int32_t b, RowSpan wanted,
                                         const Divide divide) {
    using Pass = ColumnPass<Divide>;
    using Sum = typename Divide::Sum;
    const std::size_t lineBytes = static_cast<std::size_t>(image.width) * kPixelBytes;
    const std::size_t groupLineBytes = lineBytes * kRowsAtOnce;
    const std::size_t ringBytes =
        lineBytes * static_cast<std::size_t>(Pass::ringRows(image.height, b));
    // All taken before any byte of the image changes; none needs clearing.
    std::vector<uint8_t> ownBytes;
    std::vector<Sum> ownSums;
    uint8_t *bytes = workingBlock(ownBytes, 2 * groupLineBytes + lineBytes + 3 * ringBytes);
    Sum *sums = workingBlock(ownSums, 3 * lineBytes);
    const auto take = [&bytes](std::size_t count) {
        uint8_t *piece = bytes;
        bytes += count;
        return piece;
    };
    uint8_t *const lineA = take(groupLineBytes);
    uint8_t *const lineB = take(groupLineBytes);
    uint8_t *const result = take(lineBytes);
    // The third pass makes the wanted rows, each pass before it the rows the
    // next one takes, and the passes along the rows those the first takes.
    const auto pass = [&](int i, RowSpan made) {
        return Pass(lineBytes, image.height, b, divide, made, take(ringBytes),
                    sums + static_cast<std::size_t>(i) * lineBytes);
    };
    Pass third = pass(2, wanted);
    Pass second = pass(1, third.taken());
    Pass first = pass(0, second.taken());
    const RowSpan rowPassRows = first.taken();

    const IntoImage intoImage{image, result};
    const IntoPass<Pass, IntoImage> intoThird{third, intoImage};
    const IntoPass<Pass, IntoPass<Pass, IntoImage>> intoSecond{second, intoThird};
    const std::size_t width = static_cast<std::size_t>(image.width);
    for (int32_t y0 = rowPassRows.first; y0 < rowPassRows.end;
         y0 += static_cast<int32_t>(kRowsAtOnce)) {
        // A last group short of rows repeats its last row in the spare places.
        const int32_t rows = std::min<int32_t>(kRowsAtOnce, rowPassRows.end - y0);
        for (std::size_t r = 0; r < kRowsAtOnce; ++r) {
            const uint8_t *row = rowStart(image, y0 + std::min<int32_t>(static_cast<int32_t>(r), rows - 1));
            uint8_t *lane = lineA + r * kPixelBytes;
            for (std::size_t x = 0; x < width; ++x) {
                std::memcpy(lane + x * kGroupBytes, row + x * kPixelBytes, kPixelBytes);
            }
        }
        boxRows<VectorBytes>(lineA, lineB, image.width, b, divide);
        boxRows<VectorBytes>(lineB, lineA, image.width, b, divide);
        boxRows<VectorBytes>(lineA, lineB, image.width, b, divide);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t *lane = lineB + static_cast<std::size_t>(r) * kPixelBytes;
            uint8_t *row = first.nextRow();
            for (std::size_t x = 0; x < width; ++x) {
                std::memcpy(row + x * kPixelBytes, lane + x * kGroupBytes, kPixelBytes);
            }
            first.arrived(intoSecond);
        }
    }
}

// Everything the sweep calls is inlined into these, so each is built whole for
// its instruction set.
template <class Divide>
void sweepBaseline(const PixelWorld &image, int32_t b, RowSpan wanted, const Divide divide) {
    sweep<16>(image, b, wanted, divide);
}

#if defined(__x86_64__)
template <class Divide>
[[gnu::target("avx2")]] void sweepAvx2(const PixelWorld &image, int32_t b, RowSpan wanted,
                                       const Divide divide) {
    sweep<32>(image, b, wanted, divide);
}
#endif

template <class Divide>
void sweepOn(SmoothingBuild build, const PixelWorld &image, int32_t b, RowSpan wanted,
             const Divide divide) {
#if defined(__x86_64__)
    if (build == SmoothingBuild::Best && __builtin_cpu_supports("avx2")) {
        sweepAvx2(image, b, wanted, divide);
        return;
    }
#endif
    (void)build;
    sweepBaseline(image, b, wanted, divide);
}

}  // namespace

int32_t smoothingBoxRadius(double g) {
    if (!(g > 0.0)) return 0;  // also NaN
    const double radius = std::floor(g + 0.5);
    if (radius >= static_cast<double>(kMaxSmoothingRadius)) return kMaxSmoothingRadius;
    return static_cast<int32_t>(radius);
}

int32_t smoothingSupport(double g) { return 3 * smoothingBoxRadius(g); }

HostError smoothColourBytes(const PixelWorld &image, double g, SmoothingBuild build) {
    return smoothColourBytes(image, g, RowSpan{0, image.height}, build);
}

HostError smoothColourBytes(const PixelWorld &image, double g, RowSpan wanted,
                            SmoothingBuild build) {
    if (pixelWorldProblem(image) != nullptr) return kHostErrorBadImage;
    wanted.first = std::clamp(wanted.first, 0, image.height);
    wanted.end = std::clamp(wanted.end, wanted.first, image.height);
    const int32_t b = smoothingBoxRadius(g);
    if (b == 0 || image.width == 0 || wanted.first == wanted.end) return 0;
    const uint32_t d = 2 * static_cast<uint32_t>(b) + 1;
    if (d < 128) {
        sweepOn(build, image, b, wanted, ShortDivider(d));
    } else {
        sweepOn(build, image, b, wanted, WideDivider(d));
    }
    return 0;
}

}  // namespace vozezuva::standin
