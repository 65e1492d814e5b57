// The smooth-noise kernel: one plain pixel loop and one eight-pixel loop for the
// four NoiseType rows of kSmoothNoiseKinds, each instantiated per row so that the
// octave sum, its lookup and its octave count are inlined into the loop (no
// indirect call per sample); the row is chosen once per render.
#include "smooth_noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

// Eight pixels of a row, as smoothPixel does each of them, or false (nothing
// written) when the plain code must do them: a hue that the lanes cannot wrap.
// The coordinates come by reference: the AVX2 caller and this function are
// built for different targets, and clang refuses a 32-byte vector passed by
// value between such functions, even one that is inlined.
template <class K>
inline bool smoothGroup(const NoiseContext &context, const uint8_t *in, uint8_t *out,
                        const lanes::F32 &xc, float yc) {
    using lanes::broadcast;
    using lanes::F32;
    const lanes::U32 words = lanes::loadPixels(in);
    const lanes::I32 transparent = (words & 0xFFu) == 0u;
    if (lanes::allLanes(transparent)) {
        lanes::storePixels(out, words);
        return true;
    }
    const Lattice &lattice = context.lattice;
    lanes::HlsLanes color = lanes::pixelToHls(words);
    if (context.hueAmount != 0.0f)
        color.hue = color.hue + context.hueAmount * K::noise(xc, broadcast<F32>(yc), lattice);
    if (context.lightnessAmount != 0.0f)
        color.lightness = color.lightness +
                          context.lightnessAmount *
                              K::noise(xc + kLightnessShift.dx,
                                       broadcast<F32>(yc + kLightnessShift.dy), lattice);
    if (context.saturationAmount != 0.0f)
        color.saturation = color.saturation +
                           context.saturationAmount *
                               K::noise(xc + kSaturationShift.dx,
                                        broadcast<F32>(yc + kSaturationShift.dy), lattice);
    lanes::U32 result;
    if (!lanes::finishPixels(color, words, result)) return false;
    lanes::storePixels(out, transparent ? words : result);
    return true;
}

// The same rectangle in groups of eight pixels wherever a row's samples lie in
// the lanes' domain; other rows, the ends of rows and refused groups go to
// smoothPixel. Built for AVX2 with everything inlined; chosen at run time.
template <class K>
[[gnu::target("avx2"), gnu::flatten]] int32_t renderGroups(const NoiseContext &context,
                                                           const ImageView &input,
                                                           const ImageView &output) {
    const Extent extent = extentOf(context, input, output);
    const LayerGeometry &layer = context.layer;
    const float scale = context.latticeScale;
    const lanes::I32 laneOffsets = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int32_t y = 0; y < extent.rows; ++y) {
        const float yc = latticeCoordinate(y, layer.originY, extent.halfH, scale);
        int32_t x = 0;
        if (rowInLaneDomain<K>(context, extent, yc)) {
            for (; extent.columns - x >= lanes::kLanes; x += lanes::kLanes) {
                // Positions as in latticeCoordinate: no lane wraps (rowInLaneDomain).
                const lanes::I32 positions = laneOffsets + layerPosition(x, layer.originX);
                const lanes::F32 xc =
                    (__builtin_convertvector(positions, lanes::F32) - extent.halfW) * scale;
                if (smoothGroup<K>(context, input.pixel(x, y), output.pixel(x, y), xc, yc)) continue;
                for (int32_t i = x; i < x + lanes::kLanes; ++i) {
                    const float xci = latticeCoordinate(i, layer.originX, extent.halfW, scale);
                    smoothPixel<K>(context, input.pixel(i, y), output.pixel(i, y), xci, yc);
                }
            }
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
