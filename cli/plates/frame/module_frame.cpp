/*
 * Fills the module's 8-bit image from a plate and later writes the module's result into that
 * plate. The public functions are thin: they choose a route, and withPixelType picks the template
 * for the pixel type. Whole-frame calls then split the rows into bands on the thread pool, while
 * toModuleRows and addResultRows run one band on the calling thread. The two directions share the
 * working values kept by the way in, so the way in must have finished a row before the way back
 * reads it. Each band owns its scratch buffers and writes only its own rows, so bands need no
 * locks.
 */
#include "cli/plates/frame/module_frame.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/fmath.h>
#include <OpenImageIO/half.h>
#include <OpenImageIO/imagebufalgo_util.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if VOZEZUVA_PLATE_LANES
#include <immintrin.h>
#endif

#include "cli/cli_error.h"
#include "cli/plates/frame/changed_colour.h"
#include "cli/plates/colour/channel_curves.h"
#include "cli/plates/frame/module_lanes.h"
#include "cli/plates/colour/plate_color.h"
#include "cli/plates/frame/pixel_planes.h"
#include "cli/plates/frame/plate_lanes.h"
#include "cli/plates/frame/piece_steps.h"
#include "cli/plates/frame/plate_pixels.h"
#include "cli/plates/frame/result_lanes.h"

// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::cli::plates {
namespace {

// Floats per pixel in the scratch row of addEightBitResult, whatever number of channels the plate
// has.
constexpr int kRgba = 4;

// Runs `band(y0, y1)` over the rows [0, height) in bands on OpenImageIO's
// thread pool (or on this thread alone when `threads` is 1).
template <typename Band>
void forEachBand(int width, int height, int threads, const Band &band) {
    // Only the row range of a part is handed on, so a band has to treat its rows as whole rows.
    // Bands may run at the same time, so the callable may write only to rows y0 to y1 - 1 and to
    // its own locals.
    OIIO::ImageBufAlgo::parallel_image(OIIO::ROI(0, width, 0, height), OIIO::paropt(threads),
                                       [&](OIIO::ROI part) { band(part.ybegin, part.yend); });
}

// Calls `run(T())` with the C++ type of the plate's pixels.
template <typename Run>
void withPixelType(OIIO::TypeDesc type, const Run &run) {
    // The value passed to `run` carries nothing but its type; callers use it through decltype.
    switch (type.basetype) {
    case OIIO::TypeDesc::UINT8: run(uint8_t()); break;
    case OIIO::TypeDesc::UINT16: run(uint16_t()); break;
    case OIIO::TypeDesc::UINT32: run(uint32_t()); break;
    case OIIO::TypeDesc::HALF: run(half()); break;
    case OIIO::TypeDesc::FLOAT: run(float()); break;
    default:
        // Types such as double and the signed integers end here, before `run` has touched a pixel.
        throw RuntimeFailure(std::string("plates of ") + type.c_str() + " pixels are not supported");
    }
}

// Floats to half with the processor's conversion instruction where it has one
// (the same round-to-nearest-even as the library's own, eight at a time).
#if VOZEZUVA_PLATE_LANES
[[gnu::target("avx2,f16c")]] void halvesWithF16c(const float *values, half *halves, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i packed = _mm256_cvtps_ph(_mm256_loadu_ps(values + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(halves + i), packed);
    }
    // The values past the last full eight, at most seven, go one by one: with a count of 20, the
    // registers take 0 to 15 and this loop 16 to 19.
    for (; i < count; ++i) halves[i] = half(values[i]);
}
#endif

template <typename T>
void toPixelType(const float *values, T *converted, std::size_t count, Loops loops) {
#if VOZEZUVA_PLATE_LANES
    // This has to be `if constexpr`: halvesWithF16c takes half pointers only, so the call would
    // not compile for the other pixel types.
    if constexpr (std::is_same_v<T, half>) {
        if (useLanes(loops)) {
            halvesWithF16c(values, converted, count);
            return;
        }
    }
#endif
    (void)loops;
    // For integer types the conversion scales 0..1 to the full range and clamps what lies outside,
    // so 1.0 becomes 65535 in a 16-bit plate and 1.5 does too. Half and float keep values above 1.
    for (std::size_t i = 0; i < count; ++i) converted[i] = OIIO::convert_type<float, T>(values[i]);
}

// `count` floats copied to `target`, past the caches where the lanes run and
// `target` starts a 32-byte line; `finishStreaming` orders those writes before
// anything the thread does after.
#if VOZEZUVA_PLATE_LANES
[[gnu::target("avx2,f16c")]] void streamFloats(float *target, const float *values, int count) {
    int i = 0;
    // The streaming store faults on an address that is not a multiple of 32, so copyFloats tests
    // `target` before it comes here. The source may lie anywhere.
    for (; i + 8 <= count; i += 8) _mm256_stream_ps(target + i, _mm256_loadu_ps(values + i));
    std::memcpy(target + i, values + i, static_cast<std::size_t>(count - i) * sizeof(float));
}
#endif

void copyFloats(float *target, const float *values, int count, Loops loops) {
#if VOZEZUVA_PLATE_LANES
    // The buffer starts on a 64-byte line, but a later row or channel need not: at a width of 1001
    // the second array starts 4004 bytes in, 4 past a multiple of 32, and takes the plain copy.
    if (useLanes(loops) && reinterpret_cast<std::uintptr_t>(target) % 32 == 0) {
        streamFloats(target, values, count);
        return;
    }
#endif
    (void)loops;
    std::memcpy(target, values, static_cast<std::size_t>(count) * sizeof(float));
}

void finishStreaming() {
#if VOZEZUVA_PLATE_LANES
    // Streamed stores are weakly ordered, and without the fence another thread could see the band
    // as finished before its values. It also runs after plain loops, where it changes nothing.
    _mm_sfence();
#endif
}

template <typename T>
const T *plateRow(const OIIO::ImageBuf &image, int y) {
    // The stride is in bytes and may include padding, so the step is made on a byte pointer before
    // the cast. `y` counts stored rows from 0, not from the origin of the data window, and the
    // pixels must be held in memory.
    const auto *base = static_cast<const unsigned char *>(image.localpixels());
    return reinterpret_cast<const T *>(base + static_cast<std::size_t>(y) * image.scanline_stride());
}

template <typename T>
T *plateRow(OIIO::ImageBuf &image, int y) {
    auto *base = static_cast<unsigned char *>(image.localpixels());
    return reinterpret_cast<T *>(base + static_cast<std::size_t>(y) * image.scanline_stride());
}

// Divides in place, ahead of the colour curves: these need not be linear, so converting
// premultiplied values would give other colours. `lane` only carries the type, one float or eight,
// and `x` is the first pixel of the step.
void unpremultiplyPiece(PixelPlanes &planes, int count, Loops loops) {
    stepPiece(count, loops, [&](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        const F alpha = valuesAt<F>(planes.alpha, x);
        for (int c = 0; c < 3; ++c) {
            putValues(planes.colour[c], x, unpremultiplied(valuesAt<F>(planes.colour[c], x), alpha));
        }
    });
}

// The module's pixels for a piece: quantised alpha, red, green, blue, one
// little-endian word each.
void writeModuleBytes(const PixelPlanes &working, int count, uint8_t *target, Loops loops) {
    stepPiece(count, loops, [&](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        // Each level must lie in 0..255, or its bits would spill into the next channel of the
        // word. The conversion to integer cuts off any fraction, so rounding has to be done by
        // quantiseScaled. The alpha plane is used without asking whether the plate has alpha, so
        // it must be filled in either case.
        const auto level = [&](const float *values) {
            const F scaled = quantiseScaled(valuesAt<F>(values, x));
            if constexpr (sizeof(F) == sizeof(float)) {
                return static_cast<uint32_t>(static_cast<int>(scaled));
            }
#if VOZEZUVA_PLATE_LANES
            else {
                return __builtin_convertvector(scaled, lanes::I32);
            }
#endif
        };
        // Alpha sits in the lowest byte and so comes first in memory: alpha 255, red 1, green 2,
        // blue 3 make 0x030201FF, stored as FF 01 02 03.
        const auto word = level(working.alpha) | level(working.colour[0]) << 8 |
                          level(working.colour[1]) << 16 | level(working.colour[2]) << 24;
        // The word is 4 bytes for one pixel or 32 for eight, so the same copy serves both kinds of
        // step.
        std::memcpy(target + 4 * x, &word, sizeof word);
    });
}

// The way in over rows [y0, y1): the module's bytes into `image` (unless it is
// null) and the working values into `working`. Streamed past the caches when
// `stream`: the whole frame's values are read back only once the module has
// rendered all of it.
template <typename T>
void toModuleRowsOf(const Plate &plate, standin::Image *image, const WorkingRows &working, int y0, int y1,
                    bool stream, Loops loops) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    const int width = desc.width;
    const int channels = desc.nchannels;
    const ChannelCurves &toWorking = curvesBetween(plate.colorSpace, workingSpace());
    // One set per band and on the heap, since bands run on several threads and the planes are
    // overwritten by each piece.
    auto planes = std::make_unique<PixelPlanes>();
    for (int y = y0; y < y1; ++y) {
        const T *row = plateRow<T>(plate.image, y);
        // Half RGBA and RGB rows go eight pixels at a time in registers, up to
        // their last eight; the rest of a row, and every other layout, below.
        int done = 0;
        if constexpr (std::is_same_v<T, half>) {
            if (useLanes(loops)) {
                ModuleRowTarget target;
                target.bytes = image ? image->pixel(0, y) : nullptr;
                // Without working values the row pointers are left alone, as `row` would do
                // arithmetic on a null pointer.
                for (int c = 0; c < 3 && working.values; ++c) target.working[c] = working.row(y, c);
                target.stream = stream;
                // The result is the number of pixels already done, where the piece loop takes
                // over. If it is 1920 in a row of 1923, one piece of 3 pixels remains.
                done = halfRowToModule(row, channels, plate.hasAlpha, plate.associatedAlpha, width, toWorking,
                                       target);
            }
        }
        for (int x0 = done; x0 < width; x0 += kPieceWidth) {
            // The last piece is cut to the row's end: a width of 1000 gives three pieces of 256
            // and one of 232.
            const int count = std::min(kPieceWidth, width - x0);
            readPlanes(row + static_cast<std::size_t>(x0) * channels, channels, plate.hasAlpha, count, *planes,
                       loops);
            if (plate.associatedAlpha) unpremultiplyPiece(*planes, count, loops);
            // Works in place, after the division by alpha and before both writes below, so the
            // bytes and the kept floats come from the same values. The way back relies on that, as
            // it adds the byte difference to these floats.
            toWorking.applyPlanes(planes->colour[0], planes->colour[1], planes->colour[2], count, loops);
            if (image) writeModuleBytes(*planes, count, image->pixel(x0, y), loops);
            if (!working.values) continue;
            for (int c = 0; c < 3; ++c) {
                if (stream) {
                    copyFloats(working.row(y, c) + x0, planes->colour[c], count, loops);
                } else {
                    // Band by band, the values are read again as soon as the band is rendered, so
                    // they go through the caches as usual.
                    std::memcpy(working.row(y, c) + x0, planes->colour[c], static_cast<std::size_t>(count) * 4);
                }
            }
        }
    }
    // One fence after the last row is enough, as the values are read by others only once the band
    // has returned.
    if (stream) finishStreaming();
}

template <typename T>
void toModule(const Plate &plate, ModuleFrame &frame, int threads, Loops loops) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    // Taken once before the bands start, so `frame.working` must not be resized while they run. If
    // it is empty, the pointer is null and the bands write bytes alone.
    const WorkingRows working = frame.workingRows();
    forEachBand(desc.width, desc.height, threads, [&](int y0, int y1) {
        toModuleRowsOf<T>(plate, &frame.image, working, y0, y1, true, loops);
    });
}

// The way back over rows [y0, y1), in the plate's own depth.
template <typename T>
void addResultRowsOf(Plate &plate, const standin::Image &before, const standin::Image &result,
                     const WorkingRows &working, int y0, int y1, Loops loops) {
    OIIO::ImageBuf &output = plate.image;
    const cli::ImageHeader &desc = headerOf(output);
    const int width = desc.width;
    const int channels = desc.nchannels;
    auto planes = std::make_unique<PixelPlanes>();
    // Flags for three channels of one piece, on the heap and private to the band like the planes.
    auto changed = std::make_unique<int32_t[][kPieceWidth]>(3);
    // Made inside the band because it keeps leftovers of a piece between its steps and cannot be
    // shared by threads.
    ChangedColour colour(plate);
    for (int y = y0; y < y1; ++y) {
        T *row = plateRow<T>(output, y);
        // Half RGBA and RGB rows go eight pixels at a time in registers, up to
        // their last eight, where the transform has its quadratics; the rest of
        // a row, and every other layout, below.
        int done = 0;
        if constexpr (std::is_same_v<T, half>) {
            // A transform that mixes channels has no quadratics, so its half rows go through the
            // pieces below from pixel 0.
            if (useLanes(loops) && colour.quadratics()) {
                const ResultRowSource source{before.pixel(0, y), result.pixel(0, y),
                                             {working.row(y, 0), working.row(y, 1), working.row(y, 2)}};
                done = halfRowFromResult(row, channels, plate.hasAlpha, plate.associatedAlpha, width,
                                         *colour.quadratics(), colour.curves(), source);
            }
        }
        for (int x0 = done; x0 < width; x0 += kPieceWidth) {
            const int count = std::min(kPieceWidth, width - x0);
            const uint8_t *was = before.pixel(x0, y);
            const uint8_t *is = result.pixel(x0, y);
            // Only pixels whose bytes changed are looked at again.
            if (std::memcmp(was, is, static_cast<std::size_t>(count) * 4) == 0) continue;
            // One differing byte anywhere in the piece, alpha included, brings all its pixels this
            // far; the flags then decide channel by channel what is written.
            T *pixels = row + static_cast<std::size_t>(x0) * channels;
            // Alpha is all the way back needs of the plate; the colour
            // comes from the kept working values.
            if (plate.associatedAlpha) {
                // Must come before the write below, which goes to the same pixels. For
                // unassociated alpha the plane is not filled and holds nothing usable.
                readAlpha(static_cast<const T *>(pixels), channels, plate.hasAlpha, count, *planes, loops);
            }
            // The allocation is three rows of kPieceWidth flags; the cast views them as the one
            // fixed-size array that `piece` takes by reference.
            auto &flags = *reinterpret_cast<int32_t(*)[3][kPieceWidth]>(changed.get());
            const float *const values[3] = {working.row(y, 0) + x0, working.row(y, 1) + x0,
                                            working.row(y, 2) + x0};
            colour.piece(values, was, is, count, *planes, flags, loops);
            writeChangedColour(pixels, channels, count, *planes, flags, loops);
        }
    }
}

void checkFrameOf(const Plate &plate, const ModuleFrame &frame) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    // Guards the row pointers of the way back: a 1920 x 1080 plate needs 6,220,800 floats. A frame
    // filled with bytes alone has none and is refused here. Only sizes are compared, so passing
    // the right plate is up to the caller.
    if (frame.working.size() !=
            static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height) * 3 ||
        frame.image.width != desc.width || frame.image.height != desc.height) {
        throw RuntimeFailure("the module's frame was not made from this plate");
    }
}

template <typename T>
void addResultInDepth(Plate &plate, const ModuleFrame &frame, const standin::Image &result, int threads,
                      Loops loops) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    // Checked before the bands start, so a frame that does not fit leaves the plate as it was.
    checkFrameOf(plate, frame);
    const WorkingRows working = frame.workingRows();
    forEachBand(desc.width, desc.height, threads, [&](int y0, int y1) {
        addResultRowsOf<T>(plate, frame.image, result, working, y0, y1, loops);
    });
}

// The module's 8-bit result itself, colour and alpha, for every pixel.
template <typename T>
void addEightBitResult(Plate &plate, const standin::Image &result, int threads, Loops loops) {
    OIIO::ImageBuf &output = plate.image;
    const cli::ImageHeader &desc = headerOf(output);
    const int width = desc.width;
    const int channels = desc.nchannels;
    const int written = plate.moduleChannels();
    const ChannelCurves &fromWorking = curvesBetween(workingSpace(), plate.colorSpace);
    forEachBand(width, desc.height, threads, [&](int y0, int y1) {
        std::vector<float> rgba(static_cast<std::size_t>(width) * kRgba);
        std::vector<T> converted(rgba.size());
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t *after = result.pixel(x, y);
                float *pixel = rgba.data() + x * kRgba;
                // Moves the module's order, alpha first, to RGBA: bytes 255, 51, 0, 102 become
                // 0.2, 0, 0.4 and alpha 1.
                for (int c = 0; c < 3; ++c) pixel[c] = static_cast<float>(after[c + 1]) / 255.0f;
                pixel[3] = static_cast<float>(after[0]) / 255.0f;
            }
            fromWorking.apply(rgba.data(), width);
            if (plate.associatedAlpha) {
                for (int x = 0; x < width; ++x) {
                    float *pixel = rgba.data() + x * kRgba;
                    // Premultiplied only after the conversion, the reverse of the way in. Where
                    // alpha is 0 the colour becomes 0 here, unlike the way back in the plate's
                    // depth, which leaves it alone.
                    for (int c = 0; c < 3; ++c) pixel[c] *= pixel[3];
                }
            }
            toPixelType(rgba.data(), converted.data(), rgba.size(), loops);
            T *target = plateRow<T>(output, y);
            for (int x = 0; x < width; ++x, target += channels) {
                const T *pixel = converted.data() + x * kRgba;
                // `converted` has four values per pixel while `target` moves on by the plate's own
                // channel count, so channels from `written` on keep their values.
                for (int c = 0; c < written; ++c) target[c] = pixel[c];
            }
        }
    });
}

void bytesToModule(const Plate &plate, standin::Image &image, int threads) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    const int channels = desc.nchannels;
    const bool alpha = plate.hasAlpha;
    forEachBand(desc.width, desc.height, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t *source = plateRow<uint8_t>(plate.image, y);
            uint8_t *target = image.pixel(0, y);
            for (int x = 0; x < desc.width; ++x, source += channels, target += 4) {
                // A plate without alpha is opaque to the module. Otherwise alpha is the fourth
                // channel, and any channels after it are stepped over.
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
    const cli::ImageHeader &desc = headerOf(output);
    const int channels = desc.nchannels;
    forEachBand(desc.width, desc.height, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t *target = plateRow<uint8_t>(output, y);
            const uint8_t *pixel = result.pixel(0, y);
            for (int x = 0; x < desc.width; ++x, target += channels, pixel += 4) {
                target[0] = pixel[1];
                target[1] = pixel[2];
                target[2] = pixel[3];
                // Without alpha in the plate the module's alpha byte is dropped: a fourth channel,
                // if there is one, holds something else, and in a three-channel row index 3 is the
                // next pixel's red.
                if (alpha) target[3] = pixel[0];
            }
        }
    });
}

// The frame for `plate`, with the working values when `keepWorking`.
void fillFrame(const Plate &plate, ModuleFrame &frame, bool keepWorking, int threads, Loops loops) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    // Every byte and working value is written below, so buffers of the right
    // size are kept as they are.
    if (frame.image.width != desc.width || frame.image.height != desc.height ||
        frame.image.rowBytes != 4 * desc.width) {
        // An image with padded rows is replaced too, since its rowBytes differs from 4 * width.
        frame.image = standin::Image(desc.width, desc.height);
    }
    if (holdsModuleBytes(plate) || !keepWorking) {
        // Being empty is what tells the later steps that there are no working values. Clearing
        // keeps the vector's memory, so a later frame that needs them can use it again.
        frame.working.clear();
    } else {
        frame.working.resize(static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height) * 3);
    }
    if (holdsModuleBytes(plate)) {
        bytesToModule(plate, frame.image, threads);
    } else {
        // An unsupported pixel type throws from here, when the frame's buffers may already have
        // been resized or cleared.
        withPixelType(desc.format, [&](auto type) { toModule<decltype(type)>(plate, frame, threads, loops); });
    }
}

}  // namespace

ModuleFrame moduleFrame(const Plate &plate, int threads, Loops loops) {
    ModuleFrame frame;
    fillFrame(plate, frame, true, threads, loops);
    return frame;
}

void fillModuleFrame(const Plate &plate, ModuleFrame &frame, int threads, Loops loops) {
    fillFrame(plate, frame, true, threads, loops);
}

void fillModuleBytes(const Plate &plate, ModuleFrame &frame, int threads, Loops loops) {
    // The frame then has no working values, so for a deep plate it serves only
    // ResultDepth::EightBit; the plate's own depth would be refused by checkFrameOf.
    fillFrame(plate, frame, false, threads, loops);
}

standin::Image moduleImage(const Plate &plate, int threads) {
    ModuleFrame frame;
    fillFrame(plate, frame, false, threads, Loops::Fastest);
    // A member of a local is not moved by a plain return, so without std::move the whole image
    // would be copied.
    return std::move(frame.image);
}

// `working` must cover rows y0 to y1 - 1 counted from its `firstRow`: with firstRow 10 and width
// 100, green of row 12 starts at float (2 * 3 + 1) * 100 = 700.
void toModuleRows(const Plate &plate, standin::Image *image, const WorkingRows &working, int y0, int y1,
                  Loops loops) {
    withPixelType(headerOf(plate.image).format, [&](auto type) {
        toModuleRowsOf<decltype(type)>(plate, image, working, y0, y1, false, loops);
    });
}

// No size check is made here, unlike in addModuleResult. The caller has to pass the same `before`
// and `working` that toModuleRows filled for these rows.
void addResultRows(Plate &plate, const standin::Image &before, const standin::Image &result,
                   const WorkingRows &working, int y0, int y1, Loops loops) {
    withPixelType(headerOf(plate.image).format, [&](auto type) {
        addResultRowsOf<decltype(type)>(plate, before, result, working, y0, y1, loops);
    });
}

void addModuleResult(Plate &plate, const ModuleFrame &frame, const standin::Image &result,
                     ResultDepth depth, int threads, Loops loops) {
    // `depth` plays no part here: the result bytes are already in the plate's own format, so both
    // depths mean the same.
    if (holdsModuleBytes(plate)) {
        resultBytesToPlate(result, plate.hasAlpha, plate.image, threads);
        return;
    }
    withPixelType(headerOf(plate.image).format, [&](auto type) {
        using T = decltype(type);
        // This route reads nothing from `frame`, so one made by fillModuleBytes is enough.
        if (depth == ResultDepth::EightBit) {
            addEightBitResult<T>(plate, result, threads, loops);
        } else {
            addResultInDepth<T>(plate, frame, result, threads, loops);
        }
    });
}

}  // namespace vozezuva::cli::plates
