#include "cli/plates/module_frame.h"

#include <OpenImageIO/imagebufalgo_util.h>

#include <cstring>

#include "cli/cli_error.h"
#include "cli/plates/plate_color.h"
#include "cli/plates/plate_pixels.h"

namespace vozezuva::cli::plates {
namespace {

constexpr int kRgba = 4;
constexpr OIIO::stride_t kPixelStride = kRgba * sizeof(float);

// Runs `band(y0, y1)` over the rows [0, height) in bands on OpenImageIO's
// thread pool (or on this thread alone when `threads` is 1).
template <typename Band>
void forEachBand(int width, int height, int threads, const Band &band) {
    OIIO::ImageBufAlgo::parallel_image(OIIO::ROI(0, width, 0, height), OIIO::paropt(threads),
                                       [&](OIIO::ROI part) { band(part.ybegin, part.yend); });
}

// Row `y` (counted from the data window's top) of the colour and alpha channels.
OIIO::ROI rowOf(const OIIO::ImageSpec &spec, int y, int x0, int x1, int channels) {
    return OIIO::ROI(spec.x + x0, spec.x + x1, spec.y + y, spec.y + y + 1, spec.z, spec.z + 1, 0,
                     channels);
}

void bytesToModule(const Plate &plate, standin::Image &image, int threads) {
    const OIIO::ImageSpec &spec = plate.image.spec();
    const auto *pixels = static_cast<const uint8_t *>(plate.image.localpixels());
    const int channels = spec.nchannels;
    const bool alpha = plate.hasAlpha;
    forEachBand(spec.width, spec.height, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t *source = pixels + static_cast<std::size_t>(y) * spec.width * channels;
            for (int x = 0; x < spec.width; ++x, source += channels) {
                uint8_t *target = image.pixel(x, y);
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
    auto *pixels = static_cast<uint8_t *>(output.localpixels());
    const int channels = spec.nchannels;
    forEachBand(spec.width, spec.height, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t *target = pixels + static_cast<std::size_t>(y) * spec.width * channels;
            for (int x = 0; x < spec.width; ++x, target += channels) {
                const uint8_t *pixel = result.pixel(x, y);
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
        return frame;
    }
    const OIIO::ColorProcessorHandle toWorking = colorProcessor(plate.colorSpace, kWorkingSpace);
    const std::size_t rowFloats = static_cast<std::size_t>(spec.width) * kRgba;
    frame.working.resize(rowFloats * spec.height);
    bool read = true;
    forEachBand(spec.width, spec.height, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float *row = frame.working.data() + rowFloats * y;
            if (!plate.image.get_pixels(rowOf(spec, y, 0, spec.width, plate.moduleChannels()),
                                        OIIO::TypeFloat, row, kPixelStride)) {
                read = false;
                return;
            }
            for (int x = 0; x < spec.width; ++x) {
                float *pixel = row + x * kRgba;
                if (!plate.hasAlpha) pixel[3] = 1.0f;
                if (plate.associatedAlpha) {
                    for (int c = 0; c < 3; ++c) pixel[c] = unpremultiplied(pixel[c], pixel[3]);
                }
            }
            if (toWorking) {
                toWorking->apply(row, spec.width, 1, kRgba, sizeof(float), kPixelStride,
                                 kPixelStride * spec.width);
            }
            for (int x = 0; x < spec.width; ++x) {
                const float *pixel = row + x * kRgba;
                uint8_t *target = frame.image.pixel(x, y);
                target[0] = quantise(pixel[3]);
                target[1] = quantise(pixel[0]);
                target[2] = quantise(pixel[1]);
                target[3] = quantise(pixel[2]);
            }
        }
    });
    if (!read) throw RuntimeFailure("cannot convert the plate: " + plate.image.geterror());
    return frame;
}

OIIO::ImageBuf withModuleResult(const Plate &plate, const ModuleFrame &frame,
                                const standin::Image &result, ResultDepth depth, int threads) {
    OIIO::ImageBuf output(plate.image);
    const OIIO::ImageSpec &spec = output.spec();
    if (frame.working.empty()) {
        resultBytesToPlate(result, plate.hasAlpha, output, threads);
        return output;
    }
    const OIIO::ColorProcessorHandle fromWorking = colorProcessor(kWorkingSpace, plate.colorSpace);
    const std::size_t rowFloats = static_cast<std::size_t>(spec.width) * kRgba;
    const int channels = depth == ResultDepth::EightBit ? plate.moduleChannels() : 3;
    bool written = true;
    forEachBand(spec.width, spec.height, threads, [&](int y0, int y1) {
        std::vector<float> row(rowFloats);
        std::vector<uint8_t> changed(spec.width);
        for (int y = y0; y < y1; ++y) {
            const float *working = frame.working.data() + rowFloats * y;
            bool any = false;
            for (int x = 0; x < spec.width; ++x) {
                const float *value = working + x * kRgba;
                const uint8_t *before = frame.image.pixel(x, y);
                const uint8_t *after = result.pixel(x, y);
                float *target = row.data() + x * kRgba;
                if (depth == ResultDepth::EightBit) {
                    for (int c = 0; c < 3; ++c) target[c] = static_cast<float>(after[c + 1]) / 255.0f;
                    target[3] = static_cast<float>(after[0]) / 255.0f;
                    changed[x] = 1;
                } else {
                    // Where associated alpha is 0 there is no colour to change.
                    const bool same = std::memcmp(before + 1, after + 1, 3) == 0 ||
                                      (plate.associatedAlpha && !(value[3] > 0.0f));
                    changed[x] = same ? 0 : 1;
                    for (int c = 0; c < 3; ++c) target[c] = addChange(value[c], before[c + 1], after[c + 1]);
                    target[3] = value[3];
                }
                any = any || changed[x] != 0;
            }
            if (!any) continue;
            if (fromWorking) {
                fromWorking->apply(row.data(), spec.width, 1, kRgba, sizeof(float), kPixelStride,
                                   kPixelStride * spec.width);
            }
            if (plate.associatedAlpha) {
                for (int x = 0; x < spec.width; ++x) {
                    float *pixel = row.data() + x * kRgba;
                    for (int c = 0; c < 3; ++c) pixel[c] *= pixel[3];
                }
            }
            // Only runs of changed pixels are written: the others keep the
            // plate's values untouched, whatever the pixel type.
            for (int x = 0; x < spec.width;) {
                if (!changed[x]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < spec.width && changed[end]) ++end;
                if (!output.set_pixels(rowOf(spec, y, x, end, channels), OIIO::TypeFloat,
                                       row.data() + x * kRgba, kPixelStride)) {
                    written = false;
                }
                x = end;
            }
        }
    });
    if (!written) throw RuntimeFailure("cannot add the module's result: " + output.geterror());
    return output;
}

}  // namespace vozezuva::cli::plates
