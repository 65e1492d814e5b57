#include "render/hls_color.h"

#include "render/float_ops.h"

namespace vozezuva::render {

namespace {

// Which channel is largest decides the sextant the hue starts from.
enum class HueCase { Red, Green, Blue };

// Degrees of hue per sextant and the sextant each case starts in.
constexpr double kDegreesPerSextant = 60.0;
constexpr double kGreenSextants = 2.0;
constexpr double kBlueSextants = 4.0;

}  // namespace

HlsColor pixelToHls(const uint8_t *pixel) {
    const int32_t r = pixel[kRed];
    const int32_t g = pixel[kGreen];
    const int32_t b = pixel[kBlue];

    // The order of these tests settles ties: a tie for the largest channel goes to
    // blue before red or green, and to green before red; grey ends in Blue.
    int32_t maxChannel;
    int32_t minChannel;
    HueCase hueCase;
    if (r > g) {
        if (r > b) {
            maxChannel = r;
            minChannel = g < b ? g : b;
            hueCase = HueCase::Red;
        } else {
            maxChannel = b;
            minChannel = g;
            hueCase = HueCase::Blue;
        }
    } else if (g > b) {
        maxChannel = g;
        minChannel = r < b ? r : b;
        hueCase = HueCase::Green;
    } else {
        maxChannel = b;
        minChannel = r;
        hueCase = HueCase::Blue;
    }

    const int32_t delta = maxChannel - minChannel;
    const int32_t sum = maxChannel + minChannel;

    HlsColor color;
    color.hue = 0.0f;
    if (delta != 0) {
        const float inverse = static_cast<float>(1.0 / static_cast<double>(delta));
        // Each addition and multiplication is rounded to f32 before the next one.
        switch (hueCase) {
        case HueCase::Red: {
            const float q = inverse * static_cast<float>(g - b);
            color.hue = static_cast<float>(static_cast<double>(q) * kDegreesPerSextant);
            break;
        }
        case HueCase::Green: {
            const float q = inverse * static_cast<float>(b - r);
            const float t = static_cast<float>(static_cast<double>(q) + kGreenSextants);
            color.hue = static_cast<float>(static_cast<double>(t) * kDegreesPerSextant);
            break;
        }
        case HueCase::Blue: {
            const float q = inverse * static_cast<float>(r - g);
            const float t = static_cast<float>(static_cast<double>(q) + kBlueSextants);
            color.hue = static_cast<float>(static_cast<double>(t) * kDegreesPerSextant);
            break;
        }
        }
        // Only the red case reaches below 0 (down to -60 degrees).
        if (color.hue < 0.0f) {
            color.hue = static_cast<float>(static_cast<double>(color.hue) + 360.0);
        }
    }

    color.lightness = static_cast<float>(sum) * kInv510;

    const float chroma = static_cast<float>(delta) * kInv255;
    float distance = static_cast<float>(0.5 - static_cast<double>(color.lightness));
    if (distance < 0.0f) distance = -distance;
    const float denominator = 1.0f - (distance + distance);
    // Black and white have no room for chroma: the denominator reaches 0 there.
    color.saturation = denominator > 0.0f ? chroma / denominator : 0.0f;
    return color;
}

float hueToChannel(float m1, float m2, float h) {
    // One correction is enough for the hues hlsToPixel passes: [-120, 480].
    if (h > 360.0f) {
        h = h - 360.0f;
    } else if (h < 0.0f) {
        h = h + 360.0f;
    }
    // A true division by 60 after the product: a multiplication by 1/60 would
    // round differently.
    if (h < 60.0f) return m1 + ((m2 - m1) * h) / 60.0f;
    if (h < 180.0f) return m2;
    if (h < 240.0f) return m1 + ((m2 - m1) * (240.0f - h)) / 60.0f;
    return m1;
}

Pixel hlsToPixel(HlsColor color) {
    const float h = color.hue;
    const float l = color.lightness;
    const float s = color.saturation;

    if (s == 0.0f) {
        const uint8_t v = truncToByte(l * 255.0f);
        return Pixel{255, v, v, v};
    }

    const float m2 = l > 0.5f ? (s + l) - (s * l) : (s + 1.0f) * l;
    const float m1 = (l + l) - m2;

    Pixel result;
    result.alpha = 255;
    result.red = truncToByte(hueToChannel(m1, m2, h + 120.0f) * 255.0f);
    result.green = truncToByte(hueToChannel(m1, m2, h) * 255.0f);
    result.blue = truncToByte(hueToChannel(m1, m2, h - 120.0f) * 255.0f);
    return result;
}

}  // namespace vozezuva::render
