#include "cli/plates/module_frame.h"

#include <OpenImageIO/fmath.h>
#include <OpenImageIO/half.h>
#include <OpenImageIO/imagebufalgo_util.h>

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "cli/cli_error.h"
#include "cli/plates/channel_curves.h"
#include "cli/plates/plate_color.h"
#include "cli/plates/plate_pixels.h"

namespace vozezuva::cli::plates {
namespace {

constexpr int kRgba = 4;

// Runs `band(y0, y1)` over the rows [0, height) in bands on OpenImageIO's
// thread pool (or on this thread alone when `threads` is 1).
template <typename Band>
void forEachBand(int width, int height, int threads, const Band &band) {
    OIIO::ImageBufAlgo::parallel_image(OIIO::ROI(0, width, 0, height), OIIO::paropt(threads),
                                       [&](OIIO::ROI part) { band(part.ybegin, part.yend); });
}

// Calls `run(T())` with the C++ type of the plate's pixels.
template <typename Run>
void withPixelType(OIIO::TypeDesc type, const Run &run) {
    switch (type.basetype) {
    case OIIO::TypeDesc::UINT8: run(uint8_t()); break;
    case OIIO::TypeDesc::UINT16: run(uint16_t()); break;
    case OIIO::TypeDesc::UINT32: run(uint32_t()); break;
    case OIIO::TypeDesc::HALF: run(half()); break;
    case OIIO::TypeDesc::FLOAT: run(float()); break;
    default:
        throw RuntimeFailure(std::string("plates of ") + type.c_str() + " pixels are not supported");
    }
}

// Floats to half with the processor's conversion instruction where it has one
// (the same round-to-nearest-even as the library's own, eight at a time);
// 3 x 8.3 million conversions a 4K frame are otherwise a good part of its time.
__attribute__((target("avx,f16c"))) void halvesWithF16c(const float *values, half *halves,
                                                          std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i packed = _mm256_cvtps_ph(_mm256_loadu_ps(values + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(halves + i), packed);
    }
    for (; i < count; ++i) halves[i] = half(values[i]);
}

// F16C is bit 29 of ECX in cpuid leaf 1, asked directly: clang 14 knows no
// "f16c" for __builtin_cpu_supports. "avx" there also checks that the system
// saves the 32-byte registers.
bool hasF16c() {
    static const bool f16c = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __builtin_cpu_supports("avx") && __get_cpuid(1, &a, &b, &c, &d) != 0 &&
               (c & bit_F16C) != 0;
    }();
    return f16c;
}

template <typename T>
void toPixelType(const float *values, T *converted, std::size_t count) {
    if constexpr (std::is_same_v<T, half>) {
        if (hasF16c()) {
            halvesWithF16c(values, converted, count);
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i) converted[i] = OIIO::convert_type<float, T>(values[i]);
}

// One row of a plate's colour and alpha as working values: unassociated, in
// the working encoding, not yet clamped. Plates without alpha read opaque.
template <typename T>
void workingRow(const Plate &plate, const ChannelCurves &toWorking, const T *source, int width,
                float *rgba) {
    const int channels = plate.image.spec().nchannels;
    for (int x = 0; x < width; ++x, source += channels) {
        float *pixel = rgba + x * kRgba;
        for (int c = 0; c < 3; ++c) pixel[c] = OIIO::convert_type<T, float>(source[c]);
        pixel[3] = plate.hasAlpha ? OIIO::convert_type<T, float>(source[3]) : 1.0f;
        if (plate.associatedAlpha) {
            for (int c = 0; c < 3; ++c) pixel[c] = unpremultiplied(pixel[c], pixel[3]);
        }
    }
    toWorking.apply(rgba, width);
}

template <typename T>
const T *plateRow(const OIIO::ImageBuf &image, int y) {
    const auto *base = static_cast<const unsigned char *>(image.localpixels());
    return reinterpret_cast<const T *>(base + static_cast<std::size_t>(y) * image.scanline_stride());
}

template <typename T>
T *plateRow(OIIO::ImageBuf &image, int y) {
    auto *base = static_cast<unsigned char *>(image.localpixels());
    return reinterpret_cast<T *>(base + static_cast<std::size_t>(y) * image.scanline_stride());
}

template <typename T>
void toModule(const Plate &plate, standin::Image &image, int threads) {
    const int width = plate.image.spec().width;
    const ChannelCurves &toWorking = curvesBetween(plate.colorSpace, workingSpace());
    forEachBand(width, plate.image.spec().height, threads, [&](int y0, int y1) {
        std::vector<float> rgba(static_cast<std::size_t>(width) * kRgba);
        for (int y = y0; y < y1; ++y) {
            workingRow(plate, toWorking, plateRow<T>(plate.image, y), width, rgba.data());
            uint8_t *target = image.pixel(0, y);
            for (int x = 0; x < width; ++x, target += 4) {
                const float *pixel = rgba.data() + x * kRgba;
                target[0] = quantise(pixel[3]);
                target[1] = quantise(pixel[0]);
                target[2] = quantise(pixel[1]);
                target[3] = quantise(pixel[2]);
            }
        }
    });
}

template <typename T>
void addResult(Plate &plate, const ModuleFrame &frame, const standin::Image &result,
               ResultDepth depth, int threads) {
    OIIO::ImageBuf &output = plate.image;
    const OIIO::ImageSpec &spec = output.spec();
    const int width = spec.width;
    const int channels = spec.nchannels;
    const int written = depth == ResultDepth::EightBit ? plate.moduleChannels() : 3;
    const ChannelCurves &toWorking = curvesBetween(plate.colorSpace, workingSpace());
    const ChannelCurves &fromWorking = curvesBetween(workingSpace(), plate.colorSpace);
    forEachBand(width, spec.height, threads, [&](int y0, int y1) {
        std::vector<float> rgba(static_cast<std::size_t>(width) * kRgba);
        std::vector<T> converted(rgba.size());
        std::vector<uint8_t> changed(width);
        for (int y = y0; y < y1; ++y) {
            bool any = false;
            if (depth == ResultDepth::EightBit) {
                for (int x = 0; x < width; ++x) {
                    const uint8_t *after = result.pixel(x, y);
                    float *pixel = rgba.data() + x * kRgba;
                    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<float>(after[c + 1]) / 255.0f;
                    pixel[3] = static_cast<float>(after[0]) / 255.0f;
                    changed[x] = 1;
                }
                any = true;
            } else {
                // The row is read whole before any of it is written.
                workingRow(plate, toWorking, plateRow<T>(std::as_const(output), y), width, rgba.data());
                for (int x = 0; x < width; ++x) {
                    const uint8_t *before = frame.image.pixel(x, y);
                    const uint8_t *after = result.pixel(x, y);
                    float *pixel = rgba.data() + x * kRgba;
                    // Where associated alpha is 0 there is no colour to change.
                    const bool same = (before[1] == after[1] && before[2] == after[2] &&
                                       before[3] == after[3]) ||
                                      (plate.associatedAlpha && !(pixel[3] > 0.0f));
                    changed[x] = same ? 0 : 1;
                    any = any || !same;
                    for (int c = 0; c < 3; ++c) pixel[c] = addChange(pixel[c], before[c + 1], after[c + 1]);
                }
            }
            if (!any) continue;
            fromWorking.apply(rgba.data(), width);
            if (plate.associatedAlpha) {
                for (int x = 0; x < width; ++x) {
                    float *pixel = rgba.data() + x * kRgba;
                    for (int c = 0; c < 3; ++c) pixel[c] *= pixel[3];
                }
            }
            toPixelType(rgba.data(), converted.data(), rgba.size());
            // Only changed pixels are written: the others keep the plate's
            // values untouched, whatever the pixel type.
            T *target = plateRow<T>(output, y);
            for (int x = 0; x < width; ++x, target += channels) {
                if (!changed[x]) continue;
                const T *pixel = converted.data() + x * kRgba;
                for (int c = 0; c < written; ++c) target[c] = pixel[c];
            }
        }
    });
}

void bytesToModule(const Plate &plate, standin::Image &image, int threads) {
    const OIIO::ImageSpec &spec = plate.image.spec();
    const int channels = spec.nchannels;
    const bool alpha = plate.hasAlpha;
    forEachBand(spec.width, spec.height, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t *source = plateRow<uint8_t>(plate.image, y);
            uint8_t *target = image.pixel(0, y);
            for (int x = 0; x < spec.width; ++x, source += channels, target += 4) {
                target[0] = alpha ? source[3] : 255;
                target[1] = source[0];
                target[2] = source[1];
                target[3] = source[2];
            }
        }
    });
}

void resultBytesToPlate(const standin::Image &result, bool alpha, OIIO::ImageBuf &output,
                        int threads) {
    const OIIO::ImageSpec &spec = output.spec();
    const int channels = spec.nchannels;
    forEachBand(spec.width, spec.height, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t *target = plateRow<uint8_t>(output, y);
            const uint8_t *pixel = result.pixel(0, y);
            for (int x = 0; x < spec.width; ++x, target += channels, pixel += 4) {
                target[0] = pixel[1];
                target[1] = pixel[2];
                target[2] = pixel[3];
                if (alpha) target[3] = pixel[0];
            }
        }
    });
}

}  // namespace

ModuleFrame moduleFrame(const Plate &plate, int threads) {
    const OIIO::ImageSpec &spec = plate.image.spec();
    ModuleFrame frame;
    frame.image = standin::Image(spec.width, spec.height);
    if (holdsModuleBytes(plate)) {
        bytesToModule(plate, frame.image, threads);
    } else {
        withPixelType(spec.format, [&](auto type) { toModule<decltype(type)>(plate, frame.image, threads); });
    }
    return frame;
}

void addModuleResult(Plate &plate, const ModuleFrame &frame, const standin::Image &result,
                     ResultDepth depth, int threads) {
    if (holdsModuleBytes(plate)) {
        resultBytesToPlate(result, plate.hasAlpha, plate.image, threads);
    } else {
        withPixelType(plate.image.spec().format, [&](auto type) {
            addResult<decltype(type)>(plate, frame, result, depth, threads);
        });
    }
}

}  // namespace vozezuva::cli::plates
