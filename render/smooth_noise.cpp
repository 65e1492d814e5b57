#include "smooth_noise.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "fractal.h"
#include "hls_color.h"
#include "layer_size.h"
#include "pixel_finish.h"

namespace vozezuva::render {

namespace {

template <Interpolation> struct LookupOf;
template <> struct LookupOf<Interpolation::Bilinear> { using type = BilinearLookup; };
template <> struct LookupOf<Interpolation::Smoothstep> { using type = SmoothstepLookup; };
template <> struct LookupOf<Interpolation::BSpline> { using type = BSplineLookup; };

// The pixel loop for one row of the kind table. The row is a compile-time
// constant, so the octave sum, its lookup and its octave count are inlined into
// the loop: no indirect call per sample.
template <std::size_t kRow>
int32_t renderKind(const NoiseContext &context, const ImageView &input, const ImageView &output) {
    static constexpr SmoothNoiseKind kKind = kSmoothNoiseKinds[kRow];
    using Lookup = typename LookupOf<kKind.interpolation>::type;
    const Lattice &lattice = context.lattice;
    const auto noise = [&lattice](float x, float y) {
        return fractalSum<Lookup, kKind.rotated>(x, y, kKind.octaves, lattice);
    };

    const LayerGeometry &layer = context.layer;
    const int32_t width = scaledLayerSize(layer.layerWidth, layer.downsampleX);
    const int32_t height = scaledLayerSize(layer.layerHeight, layer.downsampleY);
    // The layer's centre at the current resolution lies at lattice point (0, 0).
    const float halfW = static_cast<float>(static_cast<double>(width) * 0.5);
    const float halfH = static_cast<float>(static_cast<double>(height) * 0.5);
    if (height <= 0 || width <= 0) return 0;

    // Only the part of the W x H rectangle that lies inside both images.
    const int32_t rows = std::min({height, input.height, output.height});
    const int32_t columns = std::min({width, input.width, output.width});
    const float scale = context.latticeScale;

    for (int32_t y = 0; y < rows; ++y) {
        const float yc = (static_cast<float>(layerPosition(y, layer.originY)) - halfH) * scale;
        const uint8_t *in = input.row(y);
        uint8_t *out = output.row(y);
        for (int32_t x = 0; x < columns; ++x, in += kBytesPerPixel, out += kBytesPerPixel) {
            // Fully transparent pixels keep their colour bytes as they are.
            if (in[kAlpha] == 0) {
                std::memcpy(out, in, kBytesPerPixel);
                continue;
            }
            const float xc = (static_cast<float>(layerPosition(x, layer.originX)) - halfW) * scale;
            HlsColor color = pixelToHls(in);
            // A zero amount (of either sign) skips its octave sum altogether.
            if (context.hueAmount != 0.0f)
                color.hue = color.hue + context.hueAmount * noise(xc, yc);
            if (context.lightnessAmount != 0.0f)
                color.lightness = color.lightness +
                                  context.lightnessAmount *
                                      noise(xc + kLightnessShift.dx, yc + kLightnessShift.dy);
            if (context.saturationAmount != 0.0f)
                color.saturation = color.saturation +
                                   context.saturationAmount *
                                       noise(xc + kSaturationShift.dx, yc + kSaturationShift.dy);
            finishPixel(color, in, out);
        }
    }
    return 0;
}

using KindRenderer = int32_t (*)(const NoiseContext &, const ImageView &, const ImageView &);

template <std::size_t... kRows>
constexpr std::array<KindRenderer, sizeof...(kRows)> makeRenderers(std::index_sequence<kRows...>) {
    return {&renderKind<kRows>...};
}

constexpr auto kRenderers = makeRenderers(std::make_index_sequence<std::size(kSmoothNoiseKinds)>{});

}  // namespace

int32_t renderSmoothNoise(const NoiseContext &context, int32_t noiseType, const ImageView &input,
                          const ImageView &output) {
    const SmoothNoiseKind *kind = findSmoothNoiseKind(noiseType);
    // The driver dispatches only 4 to 7 here; anything else writes nothing.
    if (kind == nullptr) return 0;
    return kRenderers[static_cast<std::size_t>(kind - kSmoothNoiseKinds)](context, input, output);
}

}  // namespace vozezuva::render
