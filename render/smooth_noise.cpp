// The smooth-noise kernel: one plain pixel loop and one eight-pixel loop for the
// four NoiseType rows of kSmoothNoiseKinds, each instantiated per row so that the
// octave sum, its lookup and its octave count are inlined into the loop (no
// indirect call per sample); the row is chosen once per render.
#include "smooth_noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "fractal.h"
#include "hls_color.h"
#include "lattice_lanes.h"
#include "layer_size.h"
#include "pixel_finish.h"
#include "pixel_lanes.h"

// Eight-pixel vectors travel only between functions inlined into one another.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render {

namespace {

template <Interpolation> struct LookupOf;
template <> struct LookupOf<Interpolation::Bilinear> { using type = BilinearLookup; };
template <> struct LookupOf<Interpolation::Smoothstep> { using type = SmoothstepLookup; };
template <> struct LookupOf<Interpolation::BSpline> { using type = BSplineLookup; };

// One row of the kind table as a type: noise() is its octave sum, for one point
// (float) or for eight (the lanes of lattice_lanes.h).
template <std::size_t kRow>
struct Kind {
    static constexpr SmoothNoiseKind kTableRow = kSmoothNoiseKinds[kRow];
    using Lookup = typename LookupOf<kTableRow.interpolation>::type;

    template <typename Value>
    static Value noise(Value x, Value y, const Lattice &lattice) {
        return fractalSum<Lookup, kTableRow.rotated, Value>(x, y, kTableRow.octaves, lattice);
    }
};

// The part of the layer rectangle at the current resolution that lies inside
// both images, and the layer's centre, which lies at lattice point (0, 0).
struct Extent {
    int32_t rows = 0;
    int32_t columns = 0;
    float halfW = 0.0f;
    float halfH = 0.0f;
};

Extent extentOf(const NoiseContext &context, const ImageView &input, const ImageView &output) {
    const LayerGeometry &layer = context.layer;
    const int32_t width = scaledLayerSize(layer.layerWidth, layer.downsampleX);
    const int32_t height = scaledLayerSize(layer.layerHeight, layer.downsampleY);
    Extent extent;
    extent.halfW = static_cast<float>(static_cast<double>(width) * 0.5);
    extent.halfH = static_cast<float>(static_cast<double>(height) * 0.5);
    if (width <= 0 || height <= 0) return extent;  // nothing is written
    extent.rows = std::min({height, input.height, output.height});
    extent.columns = std::min({width, input.width, output.width});
    return extent;
}

// A pixel's lattice coordinate along one axis: its position in the layer (a
// wrapping 32-bit difference) from the centre, in lattice units.
float latticeCoordinate(int32_t pixel, int32_t origin, float half, float scale) {
    return (static_cast<float>(layerPosition(pixel, origin)) - half) * scale;
}

// One pixel. Transparent pixels keep their colour bytes as they are; a zero
// amount (of either sign) skips its octave sum and leaves its channel as
// converted. Each channel reads the noise at its own point.
template <class K>
inline void smoothPixel(const NoiseContext &context, const uint8_t *in, uint8_t *out, float xc,
                        float yc) {
    if (in[kAlpha] == 0) {
        std::memcpy(out, in, kBytesPerPixel);
        return;
    }
    const Lattice &lattice = context.lattice;
    HlsColor color = pixelToHls(in);
    if (context.hueAmount != 0.0f)
        color.hue = color.hue + context.hueAmount * K::noise(xc, yc, lattice);
    if (context.lightnessAmount != 0.0f)
        color.lightness = color.lightness +
                          context.lightnessAmount *
                              K::noise(xc + kLightnessShift.dx, yc + kLightnessShift.dy, lattice);
    if (context.saturationAmount != 0.0f)
        color.saturation = color.saturation +
                           context.saturationAmount *
                               K::noise(xc + kSaturationShift.dx, yc + kSaturationShift.dy, lattice);
    finishPixel(color, in, out);
}

// The plain loop over the rectangle, one pixel at a time: the reference.
template <class K>
int32_t renderPlain(const NoiseContext &context, const ImageView &input, const ImageView &output) {
    const Extent extent = extentOf(context, input, output);
    const LayerGeometry &layer = context.layer;
    for (int32_t y = 0; y < extent.rows; ++y) {
        const float yc = latticeCoordinate(y, layer.originY, extent.halfH, context.latticeScale);
        for (int32_t x = 0; x < extent.columns; ++x) {
            const float xc = latticeCoordinate(x, layer.originX, extent.halfW, context.latticeScale);
            smoothPixel<K>(context, input.pixel(x, y), output.pixel(x, y), xc, yc);
        }
    }
    return 0;
}

#if VOZEZUVA_PIXEL_LANES

// True when the octave sum of a channel sampled at (x, y) reads the lattice only
// at coordinates inside the lanes' domain.
template <class K>
bool samplesInLaneDomain(float x, float y) {
    float a = x;
    float b = y;
    if constexpr (K::kTableRow.rotated) {
        a = x - y;
        b = x + y;
    }
    for (int32_t octave = 0; octave < K::kTableRow.octaves; ++octave) {
        a = a * kOctaveScale;
        b = b * kOctaveScale;
        if (!(std::fabs(a) < kLaneCoordinateLimit && std::fabs(b) < kLaneCoordinateLimit)) return false;
    }
    return true;
}

// True when every sample of every channel in the row lies inside the lanes'
// domain. Each coordinate an octave sum reads is a monotone function of the
// column (each f32 step is, and the layer position grows by one per column
// unless it wraps within the row), so the row's two ends bound all the others.
template <class K>
bool rowInLaneDomain(const NoiseContext &context, const Extent &extent, float yc) {
    const int32_t origin = context.layer.originX;
    const int32_t first = layerPosition(0, origin);
    const int32_t last = layerPosition(extent.columns - 1, origin);
    if (last < first) return false;
    for (const int32_t end : {0, extent.columns - 1}) {
        const float xc = latticeCoordinate(end, origin, extent.halfW, context.latticeScale);
        if (context.hueAmount != 0.0f && !samplesInLaneDomain<K>(xc, yc)) return false;
        if (context.lightnessAmount != 0.0f &&
            !samplesInLaneDomain<K>(xc + kLightnessShift.dx, yc + kLightnessShift.dy))
            return false;
        if (context.saturationAmount != 0.0f &&
            !samplesInLaneDomain<K>(xc + kSaturationShift.dx, yc + kSaturationShift.dy))
            return false;
    }
    return true;
}

// The x shift of each channel's sample point; hue reads at the pixel's own x (no
// addition, which would turn a -0 coordinate into +0).
inline lanes::F32 channelX(int channel, lanes::F32 xc) {
    if (channel == 1) return xc + kLightnessShift.dx;
    if (channel == 2) return xc + kSaturationShift.dx;
    return xc;
}
inline float channelX(int channel, float xc) {
    if (channel == 1) return xc + kLightnessShift.dx;
    if (channel == 2) return xc + kSaturationShift.dx;
    return xc;
}

// The noise of the three channels for the groups of one row: F(x, yc + dy) for
// eight x and the row's yc. The sample points of a row share their y, so for the
// unrotated B-spline kinds the y half of every lookup (channel by channel, octave
// by octave) is formed once per row, and the row blends of a strip of columns
// are kept from row to row (BlendSlots); the rotated kinds mix x into both
// coordinates and keep only the channels' y.
template <class K>
inline constexpr bool kRowCached =
    !K::kTableRow.rotated && K::kTableRow.interpolation == Interpolation::BSpline;

// Pixels per strip, and cells per run: a strip reaches at most
// 128 * |latticeScale| * 1.713^3 + 4 cells of a row, so |latticeScale| up to 1.5
// (Grain Size 0 gives 1) fits; wider strips go to the gathers of BSplineRow.
inline constexpr int32_t kStripPixels = 128;
inline constexpr int32_t kStripGroups = kStripPixels / lanes::kLanes;
inline constexpr int32_t kRunCapacity = 1024;
inline constexpr int32_t kMaxOctaves = 3;

// The row blends of one channel and octave. The B-spline kinds walk the image
// strip by strip, each strip from the top row down. Along a strip the x half of
// every lookup stays as it is, so the row blend R(jj) of a lattice row jj (step
// 3 of the lookup, 4 of the 5 blends) is the same for a column of pixels in
// every pixel row that reads row jj: the strip keeps the blends of the last 4
// lattice rows for its 128 columns, and a pixel row blends only the lattice
// rows that the row above did not read (one pixel row moves the octaves' rows
// by 0.57, 0.98 and 1.68 of the 4 each lookup reads at Grain Size 1). A
// lattice row j is kept in slot j mod 4 (its index part modulo 4), so the 4
// rows of one lookup never share a slot. BSpline3Octaves 23.7 -> 55.3 Mpix/s,
// BSpline2Octaves 34.4 -> 82.1 against keeping the cell runs of the lattice
// rows and blending all 4 for every pixel (one core of the AMD EPYC build
// machine, load about 4, 3840 x 2160).
inline constexpr int32_t kBlendSlots = 4;

struct BlendSlots {
    alignas(32) float blends[kBlendSlots][kStripPixels];
};

// Per render, on the heap (65 KB): the transposed lattice, the run that
// a new lattice row is laid out in, and per channel and octave the x halves of
// the strip's groups and the row blends. Zeroed when made, so that the entries
// read past the run's cells (and never used) are values too.
inline constexpr int32_t kRunStride = kRunCapacity + 24;

struct CellRunScratch {
    TransposedLattice transposed;
    alignas(32) float run[kRunStride];
    BSplineRunColumns columns[3][kMaxOctaves][kStripGroups];
    BlendSlots slots[3][kMaxOctaves];
};

// The lattice x coordinates of the eight pixels of the group at column x, as
// latticeCoordinate forms them (no lane wraps where they are used: see
// rowInLaneDomain).
inline lanes::F32 groupCoordinates(const LayerGeometry &layer, const Extent &extent, float scale,
                                   int32_t x) {
    const lanes::U32 laneOffsets = {0, 1, 2, 3, 4, 5, 6, 7};
    const lanes::U32 positions = laneOffsets + static_cast<uint32_t>(layerPosition(x, layer.originX));
    return (__builtin_convertvector(reinterpret_cast<lanes::I32>(positions), lanes::F32) - extent.halfW) *
           scale;
}

// Which channels take noise: a zero amount (of either sign) skips its sums.
struct Channels {
    bool active[3];
};

inline Channels channelsOf(const NoiseContext &context) {
    return Channels{{context.hueAmount != 0.0f, context.lightnessAmount != 0.0f,
                     context.saturationAmount != 0.0f}};
}

template <class K, bool = kRowCached<K>>
class RowNoise {
public:
    RowNoise(CellRunScratch * /*scratch*/, Channels /*channels*/) {}
    void beginStrip(const LayerGeometry &, const Extent &, float /*scale*/, int32_t /*x0*/,
                    int32_t /*x1*/) {}
    void beginRow(float yc) { y_[0] = yc, y_[1] = yc + kLightnessShift.dy, y_[2] = yc + kSaturationShift.dy; }
    lanes::F32 at(int channel, lanes::F32 xc, int32_t /*group*/, const Lattice &lattice) const {
        return K::noise(channelX(channel, xc), lanes::broadcast<lanes::F32>(y_[channel]), lattice);
    }

private:
    float y_[3] = {};
};

template <class K>
class RowNoise<K, true> {
public:
    static constexpr int32_t kOctaves = K::kTableRow.octaves;
    static_assert(kOctaves <= kMaxOctaves);

    RowNoise(CellRunScratch *scratch, Channels channels) : scratch_(scratch), channels_(channels) {}

    // Sets up the strip of groups from column x0 up to x1 (at most kStripPixels
    // apart): the cells of its runs, the x halves of its groups' lookups, and no
    // row blends yet; or, where the strip's x lie outside the lanes' domain (and
    // so no row of it goes to the groups: rowInLaneDomain), nothing. Each cell a
    // lookup reaches is, modulo 65536, a monotone
    // function of x (every f32 step is, the reduction's remainder is exact, and
    // its rounded "+ 65536" at most moves a cell up to the next one or to 65536,
    // which is cell 0 again), so the cells of the strip's two ends bound all of
    // the others, counted modulo 65536 from the end with the smaller x.
    void beginStrip(const LayerGeometry &layer, const Extent &extent, float scale, int32_t x0,
                    int32_t x1) {
        groups_ = (x1 - x0) / lanes::kLanes;
        const float firstXc = latticeCoordinate(x0, layer.originX, extent.halfW, scale);
        const float lastXc = latticeCoordinate(x1 - 1, layer.originX, extent.halfW, scale);
        blendsReady_ = scratch_ != nullptr &&
                       layerPosition(x0, layer.originX) <= layerPosition(x1 - 1, layer.originX);
        for (int channel = 0; channel < 3 && blendsReady_; ++channel) {
            if (!channels_.active[channel]) continue;
            float a = channelX(channel, firstXc);
            float b = channelX(channel, lastXc);
            for (int32_t octave = 0; octave < kOctaves && blendsReady_; ++octave) {
                a = a * kOctaveScale;
                b = b * kOctaveScale;
                const float lower = std::min(a, b);
                const float upper = std::max(a, b);
                const uint32_t low = static_cast<uint32_t>(
                    cellFloor(static_cast<double>(reduceLatticePeriod(lower))));
                const uint32_t high = static_cast<uint32_t>(
                    cellFloor(static_cast<double>(reduceLatticePeriod(upper))));
                const uint32_t span = (high - low) & 0xFFFFu;
                // Room for the row blends' reads of up to 8 entries past a run's
                // nearest cell (see bsplineRowBlend).
                constexpr int32_t kRoom = kRunCapacity - 24;
                if (!(std::fabs(lower) < kLaneCoordinateLimit && std::fabs(upper) < kLaneCoordinateLimit) ||
                    !(static_cast<double>(upper) - static_cast<double>(lower) < kRoom) ||
                    span > static_cast<uint32_t>(kRoom)) {
                    blendsReady_ = false;
                    break;
                }
                // From cell low - 1 to low + span + 2, in whole blocks of eight.
                Cached &cached = cached_[channel][octave];
                cached.first = (low - 1u) & ~7u;
                cached.count = static_cast<int32_t>((low + span + 3u - cached.first + 7u) & ~7u);
                for (uint32_t &part : cached.rowParts) part = kNoRow;
            }
        }
        if (!blendsReady_) return;
        for (int32_t g = 0; g < groups_; ++g) {
            const lanes::F32 xc = groupCoordinates(layer, extent, scale, x0 + g * lanes::kLanes);
            for (int channel = 0; channel < 3; ++channel) {
                if (!channels_.active[channel]) continue;
                lanes::F32 a = channelX(channel, xc);
                for (int32_t octave = 0; octave < kOctaves; ++octave) {
                    a = a * kOctaveScale;  // as fractalSum scales it
                    scratch_->columns[channel][octave][g] =
                        bsplineRunColumns(a, cached_[channel][octave].first);
                }
            }
        }
    }

    // The y halves of the row's lookups, and the row blends of the lattice rows
    // that the strip's slots do not hold yet.
    void beginRow(float yc) {
        const float y[3] = {yc, yc + kLightnessShift.dy, yc + kSaturationShift.dy};
        for (int channel = 0; channel < 3; ++channel)
            if (channels_.active[channel]) bsplineRows(y[channel], rows_[channel]);
        if (!blendsReady_) return;
        for (int channel = 0; channel < 3; ++channel) {
            if (!channels_.active[channel]) continue;
            for (int32_t octave = 0; octave < kOctaves; ++octave) {
                Cached &cached = cached_[channel][octave];
                const BSplineRow &row = rows_[channel][octave];
                BSplineRowBlends &blends = blends_[channel][octave];
                for (int r = 0; r < 4; ++r) {
                    const uint32_t part = row.parts[r];
                    const uint32_t slot = part % kBlendSlots;
                    float *slotBlends = scratch_->slots[channel][octave].blends[slot];
                    if (cached.rowParts[slot] != part) {
                        blendLatticeRow(cached, part, scratch_->columns[channel][octave], slotBlends);
                        cached.rowParts[slot] = part;
                    }
                    blends.blends[r] = slotBlends;
                }
                blends.weights = row.weights;
            }
        }
    }

    lanes::F32 at(int channel, lanes::F32 xc, int32_t group, const Lattice &lattice) const {
        if (blendsReady_) return fractalBSplineFromBlends(group, blends_[channel]);
        return fractalBSplineAlongRow(channelX(channel, xc), rows_[channel], lattice);
    }

private:
    static constexpr uint32_t kNoRow = 0xFFFFFFFFu;  // index parts are below 4096

    struct Cached {
        uint32_t first = 0;
        int32_t count = 0;
        uint32_t rowParts[kBlendSlots] = {};  // the lattice row each slot holds
    };

    // Lays out lattice row part (an index part of j) over the strip's cells and
    // blends it for every group.
    void blendLatticeRow(const Cached &cached, uint32_t part, const BSplineRunColumns *columns,
                         float *out) const {
        fillCellRun(scratch_->transposed, part, cached.first, cached.count, scratch_->run);
        for (int32_t g = 0; g < groups_; ++g)
            lanes::storeEntries(out + g * lanes::kLanes, bsplineRowBlend(columns[g], scratch_->run));
    }

    CellRunScratch *scratch_;
    Channels channels_;
    bool blendsReady_ = false;
    int32_t groups_ = 0;
    Cached cached_[3][kOctaves];
    BSplineRow rows_[3][kOctaves];
    BSplineRowBlends blends_[3][kOctaves];
};

template <class K>
std::unique_ptr<CellRunScratch> makeScratch(const Lattice &lattice) {
    if constexpr (kRowCached<K>) {
        std::unique_ptr<CellRunScratch> scratch(new (std::nothrow) CellRunScratch());
        if (scratch) transposeLattice(lattice, scratch->transposed);
        return scratch;  // without memory, the lookups gather
    } else {
        return nullptr;
    }
}

// Eight pixels of a row, as smoothPixel does each of them, or false (nothing
// written) when the plain code must do them: a hue that the lanes cannot wrap.
// The coordinates come by reference: the AVX2 caller and this function are
// built for different targets, and clang refuses a 32-byte vector passed by
// value between such functions, even one that is inlined.
template <class K>
inline bool smoothGroup(const NoiseContext &context, const uint8_t *in, uint8_t *out,
                        const lanes::F32 &xc, int32_t group, const RowNoise<K> &noise) {
    const lanes::U32 words = lanes::loadPixels(in);
    const lanes::I32 transparent = (words & 0xFFu) == 0u;
    if (lanes::allLanes(transparent)) {
        lanes::storePixels(out, words);
        return true;
    }
    const Lattice &lattice = context.lattice;
    lanes::HlsLanes color = lanes::pixelToHls(words);
    if (context.hueAmount != 0.0f) color.hue = color.hue + context.hueAmount * noise.at(0, xc, group, lattice);
    if (context.lightnessAmount != 0.0f)
        color.lightness = color.lightness + context.lightnessAmount * noise.at(1, xc, group, lattice);
    if (context.saturationAmount != 0.0f)
        color.saturation = color.saturation + context.saturationAmount * noise.at(2, xc, group, lattice);
    lanes::U32 result;
    if (!lanes::finishPixels(color, words, result)) return false;
    lanes::storePixels(out, transparent ? words : result);
    return true;
}

// The groups of row y from column x0 up to x1 (multiples of eight apart), with
// the noise set up for the row; a group that the lanes refuse goes to smoothPixel.
template <class K>
inline void rowGroups(const NoiseContext &context, const Extent &extent, const ImageView &input,
                      const ImageView &output, int32_t y, float yc, int32_t x0, int32_t x1,
                      const RowNoise<K> &noise) {
    const LayerGeometry &layer = context.layer;
    const float scale = context.latticeScale;
    for (int32_t x = x0; x < x1; x += lanes::kLanes) {
        const lanes::F32 xc = groupCoordinates(layer, extent, scale, x);
        const int32_t group = (x - x0) / lanes::kLanes;
        if (smoothGroup<K>(context, input.pixel(x, y), output.pixel(x, y), xc, group, noise)) continue;
        for (int32_t i = x; i < x + lanes::kLanes; ++i) {
            const float xci = latticeCoordinate(i, layer.originX, extent.halfW, scale);
            smoothPixel<K>(context, input.pixel(i, y), output.pixel(i, y), xci, yc);
        }
    }
}

// The same rectangle in groups of eight pixels wherever a row's samples lie in
// the lanes' domain; other rows, the ends of rows and refused groups go to
// smoothPixel. The B-spline kinds walk strips of columns from the top row down
// (see BlendSlots), the others row by row. Every pixel's bytes depend only on the
// pixel, so the order changes nothing else. Built for AVX2 with everything
// inlined; chosen at run time.
template <class K>
[[gnu::target("avx2"), gnu::flatten]] int32_t renderGroups(const NoiseContext &context,
                                                           const ImageView &input,
                                                           const ImageView &output) {
    const Extent extent = extentOf(context, input, output);
    const LayerGeometry &layer = context.layer;
    const float scale = context.latticeScale;
    const std::unique_ptr<CellRunScratch> scratch = makeScratch<K>(context.lattice);
    const int32_t groupColumns = extent.columns - extent.columns % lanes::kLanes;
    const auto rowCoordinate = [&](int32_t y) {
        return latticeCoordinate(y, layer.originY, extent.halfH, scale);
    };
    RowNoise<K> noise(scratch.get(), channelsOf(context));
    if constexpr (kRowCached<K>) {
        for (int32_t x0 = 0; x0 < groupColumns; x0 += kStripPixels) {
            const int32_t x1 = std::min(x0 + kStripPixels, groupColumns);
            noise.beginStrip(layer, extent, scale, x0, x1);
            for (int32_t y = 0; y < extent.rows; ++y) {
                const float yc = rowCoordinate(y);
                if (!rowInLaneDomain<K>(context, extent, yc)) continue;
                noise.beginRow(yc);
                rowGroups<K>(context, extent, input, output, y, yc, x0, x1, noise);
            }
        }
    }
    for (int32_t y = 0; y < extent.rows; ++y) {
        const float yc = rowCoordinate(y);
        int32_t x = 0;
        if (rowInLaneDomain<K>(context, extent, yc)) {
            if constexpr (!kRowCached<K>) {
                noise.beginRow(yc);
                rowGroups<K>(context, extent, input, output, y, yc, 0, groupColumns, noise);
            }
            x = groupColumns;
        }
        for (; x < extent.columns; ++x) {
            const float xc = latticeCoordinate(x, layer.originX, extent.halfW, scale);
            smoothPixel<K>(context, input.pixel(x, y), output.pixel(x, y), xc, yc);
        }
    }
    return 0;
}

#endif  // VOZEZUVA_PIXEL_LANES

template <std::size_t kRow>
int32_t renderKind(const NoiseContext &context, const ImageView &input, const ImageView &output) {
#if VOZEZUVA_PIXEL_LANES
    if (pixelGroupsAvailable()) return renderGroups<Kind<kRow>>(context, input, output);
#endif
    return renderPlain<Kind<kRow>>(context, input, output);
}

template <std::size_t kRow>
int32_t renderKindPlain(const NoiseContext &context, const ImageView &input,
                        const ImageView &output) {
    return renderPlain<Kind<kRow>>(context, input, output);
}

using KindRenderer = int32_t (*)(const NoiseContext &, const ImageView &, const ImageView &);
constexpr std::size_t kKindCount = std::size(kSmoothNoiseKinds);

template <std::size_t... kRows>
constexpr std::array<KindRenderer, kKindCount> makeRenderers(std::index_sequence<kRows...>) {
    return {&renderKind<kRows>...};
}
template <std::size_t... kRows>
constexpr std::array<KindRenderer, kKindCount> makePlainRenderers(std::index_sequence<kRows...>) {
    return {&renderKindPlain<kRows>...};
}

constexpr auto kRenderers = makeRenderers(std::make_index_sequence<kKindCount>{});
constexpr auto kPlainRenderers = makePlainRenderers(std::make_index_sequence<kKindCount>{});

// The driver dispatches only 4 to 7 here; anything else writes nothing.
int32_t dispatch(const std::array<KindRenderer, kKindCount> &renderers,
                 const NoiseContext &context, int32_t noiseType, const ImageView &input,
                 const ImageView &output) {
    const SmoothNoiseKind *kind = findSmoothNoiseKind(noiseType);
    if (kind == nullptr) return 0;
    return renderers[static_cast<std::size_t>(kind - kSmoothNoiseKinds)](context, input, output);
}

}  // namespace

int32_t renderSmoothNoise(const NoiseContext &context, int32_t noiseType, const ImageView &input,
                          const ImageView &output) {
    return dispatch(kRenderers, context, noiseType, input, output);
}

int32_t renderSmoothNoisePlain(const NoiseContext &context, int32_t noiseType,
                               const ImageView &input, const ImageView &output) {
    return dispatch(kPlainRenderers, context, noiseType, input, output);
}

}  // namespace vozezuva::render
