// Shared pieces of the end-to-end render tests: an effect instance set up as the
// host sets one up, the frame request, a patterned input and the output hash.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include "standin/effect_instance.h"
#include "standin/image.h"
#include "support/loaded_module.h"

namespace vozezuva::e2e {

using standin::EffectInstance;
using standin::HostOptions;
using standin::Image;
using standin::RenderRequest;
using standin::Smoothing;

// Parameter ids as the host stores them.
inline constexpr int32_t kNoise = 1;
inline constexpr int32_t kHue = 2;
inline constexpr int32_t kLightness = 3;
inline constexpr int32_t kSaturation = 4;
inline constexpr int32_t kGrainSize = 5;
inline constexpr int32_t kSpeed = 6;

inline HostOptions withSmoothing(Smoothing smoothing) {
    HostOptions options;
    options.smoothing = smoothing;
    return options;
}

// Global set-up and parameter set-up done, parameters at their defaults.
struct ReadyEffect {
    explicit ReadyEffect(bool fixedPoint, HostOptions options = withSmoothing(Smoothing::Identity))
        : fx(testing::loadedModule(), fixedPoint ? testing::kFixedVariant : testing::kFloatVariant,
             std::move(options)) {
        EXPECT_EQ(fx.globalSetup().code, 0);
        EXPECT_EQ(fx.paramSetup().code, 0);
    }
    // Strengths in percent, stored as the variant stores them.
    void setStrengths(double huePercent, double lightnessPercent, double saturationPercent) {
        const bool fixed = fx.fixedPoint();
        const auto stored = [fixed](double percent) {
            return fixed ? percent / 100.0 * 65536.0 : percent;
        };
        fx.params().setConstant(kHue, stored(huePercent));
        fx.params().setConstant(kLightness, stored(lightnessPercent));
        fx.params().setConstant(kSaturation, stored(saturationPercent));
    }
    EffectInstance fx;
};

// Frame `frame` at 24 frames per second, one time unit per frame.
inline RenderRequest frameRequest(int32_t frame) {
    RenderRequest request;
    request.currentTime = frame;
    request.timeStep = 1;
    request.localTimeStep = 1;
    request.timeScale = 24;
    return request;
}

// The same pattern as the kernel tests' patternImage: colours and alphas (0
// included) that change from pixel to pixel.
inline Image patternInput(int32_t width, int32_t height) {
    Image image(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *p = image.pixel(x, y);
            p[0] = uint8_t(x * 37 + y * 91);
            p[1] = uint8_t(x * 53 + y * 17 + 11);
            p[2] = uint8_t(x * 29 + y * 71 + 101);
            p[3] = uint8_t(x * 13 + y * 43 + 200);
        }
    }
    return image;
}

// FNV-1a 64 over the pixel bytes, row by row.
inline uint64_t fnv1a64(const Image &image) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *row = image.pixel(0, y);
        for (int32_t i = 0; i < image.width * 4; ++i) hash = (hash ^ row[i]) * 0x100000001B3ull;
    }
    return hash;
}

inline bool alphaKept(const Image &input, const Image &output) {
    for (int32_t y = 0; y < input.height; ++y)
        for (int32_t x = 0; x < input.width; ++x)
            if (input.pixel(x, y)[0] != output.pixel(x, y)[0]) return false;
    return true;
}

// Writes the image as a PAM (RGB_ALPHA) next to the test log; returns the path.
inline std::string writeImage(const Image &image, const std::string &name) {
    const std::string path = std::string(VOZEZUVA_TEST_OUTPUT_DIR) + "/" + name + ".pam";
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t *p = image.pixel(x, y);
            const char rgba[4] = {char(p[1]), char(p[2]), char(p[3]), char(p[0])};
            out.write(rgba, 4);
        }
    }
    return path;
}

}  // namespace vozezuva::e2e
