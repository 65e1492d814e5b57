#include "cli/plates/module_frame.h"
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
#include "cli/plates/channel_curves.h"
#include "cli/plates/module_lanes.h"
#include "cli/plates/plate_color.h"
#include "cli/plates/pixel_planes.h"
#include "cli/plates/plate_lanes.h"
#include "cli/plates/plate_pixels.h"
#include "cli/plates/result_curve.h"

// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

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
// (the same round-to-nearest-even as the library's own, eight at a time).
#if VOZEZUVA_PLATE_LANES
[[gnu::target("avx2,f16c")]] void halvesWithF16c(const float *values, half *halves, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i packed = _mm256_cvtps_ph(_mm256_loadu_ps(values + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(halves + i), packed);
    }
    for (; i < count; ++i) halves[i] = half(values[i]);
}
#endif

template <typename T>
void toPixelType(const float *values, T *converted, std::size_t count, Loops loops) {
#if VOZEZUVA_PLATE_LANES
    if constexpr (std::is_same_v<T, half>) {
        if (useLanes(loops)) {
            halvesWithF16c(values, converted, count);
            return;
        }
    }
#endif
    (void)loops;
    for (std::size_t i = 0; i < count; ++i) converted[i] = OIIO::convert_type<float, T>(values[i]);
}

// `count` floats copied to `target`, past the caches where the lanes run and
// `target` starts a 32-byte line; `finishStreaming` orders those writes before
// anything the thread does after.
#if VOZEZUVA_PLATE_LANES
[[gnu::target("avx2,f16c")]] void streamFloats(float *target, const float *values, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) _mm256_stream_ps(target + i, _mm256_loadu_ps(values + i));
    std::memcpy(target + i, values + i, static_cast<std::size_t>(count - i) * sizeof(float));
}
#endif

void copyFloats(float *target, const float *values, int count, Loops loops) {
#if VOZEZUVA_PLATE_LANES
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
    _mm_sfence();
#endif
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

// --- The steps over a piece, one value or eight lanes at a time -------------
//
// Each step is a generic lambda step(lane, x) for the pixels x .. x + lanes - 1,
// where the type of `lane` (Lane of float or lanes::F32) says how many; the values come
// from the pure functions of plate_pixels.h in either form, so both runs give
// the same bits.

template <class F>
[[gnu::always_inline]] inline F valuesAt(const float *values, int x) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return values[x];
    }
#if VOZEZUVA_PLATE_LANES
    else {
        return lanes::load(values + x);
    }
#endif
}

template <class F>
[[gnu::always_inline]] inline void putValues(float *values, int x, F value) {
    if constexpr (sizeof(F) == sizeof(float)) {
        values[x] = value;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::store(values + x, value);
    }
#endif
}

// Byte `index` (0 alpha, 1 red, 2 green, 3 blue) of the module pixels x ..,
// as floats.
template <class F>
[[gnu::always_inline]] inline F bytesAt(const uint8_t *pixels, int x, int index) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return static_cast<float>(pixels[4 * x + index]);
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::I32 words;
        std::memcpy(&words, pixels + 4 * x, sizeof words);
        return __builtin_convertvector((words >> (8 * index)) & 0xFF, lanes::F32);
    }
#endif
}

// A comparison's result as flags of 0 or -1.
template <class Mask>
[[gnu::always_inline]] inline void putFlags(int32_t *flags, int x, Mask mask) {
    if constexpr (std::is_same_v<Mask, bool>) {
        flags[x] = mask ? -1 : 0;
    } else {
        std::memcpy(flags + x, &mask, sizeof mask);
    }
}

// The quadratics' records (result_curve.h) of the module's byte `index` of the
// pixels x .., as the lanes of each term: c0, c1, c2 and the fits mask. Eight
// lanes load eight records and transpose them (two 4 x 4 transposes, one in
// each 128-bit half).
template <class F>
[[gnu::always_inline]] inline void recordsAt(const ResultRecord *records, const uint8_t *pixels, int x, int index,
                                             F (&terms)[4]) {
    if constexpr (sizeof(F) == sizeof(float)) {
        const ResultRecord &record = records[pixels[4 * x + index]];
        terms[0] = record.c0;
        terms[1] = record.c1;
        terms[2] = record.c2;
        terms[3] = record.fits;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        using Quad = float __attribute__((vector_size(16)));
        const auto record = [&](int lane) {
            Quad terms;
            std::memcpy(&terms, &records[pixels[4 * (x + lane) + index]], sizeof terms);
            return terms;
        };
        const F p0 = __builtin_shufflevector(record(0), record(4), 0, 1, 2, 3, 4, 5, 6, 7);
        const F p1 = __builtin_shufflevector(record(1), record(5), 0, 1, 2, 3, 4, 5, 6, 7);
        const F p2 = __builtin_shufflevector(record(2), record(6), 0, 1, 2, 3, 4, 5, 6, 7);
        const F p3 = __builtin_shufflevector(record(3), record(7), 0, 1, 2, 3, 4, 5, 6, 7);
        const F low01 = __builtin_shufflevector(p0, p1, 0, 8, 1, 9, 4, 12, 5, 13);
        const F high01 = __builtin_shufflevector(p0, p1, 2, 10, 3, 11, 6, 14, 7, 15);
        const F low23 = __builtin_shufflevector(p2, p3, 0, 8, 1, 9, 4, 12, 5, 13);
        const F high23 = __builtin_shufflevector(p2, p3, 2, 10, 3, 11, 6, 14, 7, 15);
        terms[0] = __builtin_shufflevector(low01, low23, 0, 1, 8, 9, 4, 5, 12, 13);
        terms[1] = __builtin_shufflevector(low01, low23, 2, 3, 10, 11, 6, 7, 14, 15);
        terms[2] = __builtin_shufflevector(high01, high23, 0, 1, 8, 9, 4, 5, 12, 13);
        terms[3] = __builtin_shufflevector(high01, high23, 2, 3, 10, 11, 6, 7, 14, 15);
    }
#endif
}

// A mask held in a float's bits (all set or none) as a comparison's result.
template <class F>
[[gnu::always_inline]] inline auto maskOfBits(F bits) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return bitsOfFloat(bits) != 0;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::I32 mask;
        std::memcpy(&mask, &bits, sizeof mask);
        return mask;
    }
#endif
}

// Flags of 0 or -1 as a comparison's result.
template <class F>
[[gnu::always_inline]] inline auto flagsAt(const int32_t *flags, int x) {
    if constexpr (sizeof(F) == sizeof(float)) {
        return flags[x] != 0;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        lanes::I32 mask;
        std::memcpy(&mask, flags + x, sizeof mask);
        return mask;
    }
#endif
}

// a or b, a and b, and a and not b, for comparisons' results (bool for one
// value).
template <class Mask>
[[gnu::always_inline]] inline auto either(Mask a, Mask b) {
    if constexpr (sizeof(Mask) <= sizeof(int32_t)) {
        return a != 0 || b != 0;
    } else {
        return a | b;
    }
}

template <class Mask>
[[gnu::always_inline]] inline auto both(Mask a, Mask b) {
    if constexpr (sizeof(Mask) <= sizeof(int32_t)) {
        return a != 0 && b != 0;
    } else {
        return a & b;
    }
}

template <class Mask>
[[gnu::always_inline]] inline auto butNot(Mask a, Mask b) {
    if constexpr (sizeof(Mask) <= sizeof(int32_t)) {
        return a != 0 && b == 0;
    } else {
        return a & ~b;
    }
}

#if VOZEZUVA_PLATE_LANES
template <class Step>
[[gnu::target("avx2,f16c"), gnu::flatten]] int stepLanes(int count, const Step &step) {
    int x = 0;
    for (; x + lanes::kLanes <= count; x += lanes::kLanes) step(Lane<lanes::F32>{}, x);
    return x;
}
#endif

template <class Step>
void stepPiece(int count, Loops loops, const Step &step) {
    int x = 0;
#if VOZEZUVA_PLATE_LANES
    if (useLanes(loops)) x = stepLanes(count, step);
#endif
    for (; x < count; ++x) step(Lane<float>{}, x);
}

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
        const auto word = level(working.alpha) | level(working.colour[0]) << 8 |
                          level(working.colour[1]) << 16 | level(working.colour[2]) << 24;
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
                for (int c = 0; c < 3 && working.values; ++c) target.working[c] = working.row(y, c);
                target.stream = stream;
                done = halfRowToModule(row, channels, plate.hasAlpha, plate.associatedAlpha, width, toWorking,
                                       target);
            }
        }
        for (int x0 = done; x0 < width; x0 += kPieceWidth) {
            const int count = std::min(kPieceWidth, width - x0);
            readPlanes(row + static_cast<std::size_t>(x0) * channels, channels, plate.hasAlpha, count, *planes,
                       loops);
            if (plate.associatedAlpha) unpremultiplyPiece(*planes, count, loops);
            toWorking.applyPlanes(planes->colour[0], planes->colour[1], planes->colour[2], count, loops);
            if (image) writeModuleBytes(*planes, count, image->pixel(x0, y), loops);
            if (!working.values) continue;
            for (int c = 0; c < 3; ++c) {
                if (stream) {
                    copyFloats(working.row(y, c) + x0, planes->colour[c], count, loops);
                } else {
                    std::memcpy(working.row(y, c) + x0, planes->colour[c], static_cast<std::size_t>(count) * 4);
                }
            }
        }
    }
    if (stream) finishStreaming();
}

template <typename T>
void toModule(const Plate &plate, ModuleFrame &frame, int threads, Loops loops) {
    const cli::ImageHeader &desc = headerOf(plate.image);
    const WorkingRows working = frame.workingRows();
    forEachBand(desc.width, desc.height, threads, [&](int y0, int y1) {
        toModuleRowsOf<T>(plate, &frame.image, working, y0, y1, true, loops);
    });
}

// The result as the plate's own values where the module changed a colour byte
// (flagged in `changed`): the change added to the kept working value (`working`,
// one array per channel), converted back and premultiplied again. Where
// associated alpha is 0 there is no colour to change.
void changedColour(const Plate &plate, const ChannelCurves &fromWorking, const float *const (&working)[3],
                   const uint8_t *before, const uint8_t *after, int count, PixelPlanes &planes,
                   int32_t (&changed)[3][kPieceWidth], Loops loops) {
    const bool associated = plate.associatedAlpha;
    stepPiece(count, loops, [&](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        const F alpha = associated ? valuesAt<F>(planes.alpha, x) : splat<F>(1.0f);
        const auto colour = alpha > splat<F>(0.0f);
        for (int c = 0; c < 3; ++c) {
            const F was = bytesAt<F>(before, x, c + 1);
            const F is = bytesAt<F>(after, x, c + 1);
            putFlags(changed[c], x, (was != is) & colour);
            putValues(planes.colour[c], x, addChangeOf(valuesAt<F>(working[c], x), was, is));
        }
    });
    fromWorking.applyPlanes(planes.colour[0], planes.colour[1], planes.colour[2], count, loops);
    if (!associated) return;
    stepPiece(count, loops, [&](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        const F alpha = valuesAt<F>(planes.alpha, x);
        for (int c = 0; c < 3; ++c) putValues(planes.colour[c], x, valuesAt<F>(planes.colour[c], x) * alpha);
    });
}

// The values of a piece that the quadratics of their bytes do not serve, kept
// for the general curve: a run of the loop's lanes at a time wherever one of
// them is left (a vector store, no branch per lane), with the lanes' flags and
// where each goes (channel * kPieceWidth + pixel). Where one curve serves all
// three channels all go to list 0, so that the curve runs over a third of them
// in each of its three arrays.
struct Uncovered {
    static constexpr int kCapacity = 3 * kPieceWidth + 8;
    alignas(32) float values[3][kCapacity];
    alignas(32) int32_t flags[3][kCapacity];
    alignas(32) int32_t where[3][kCapacity];
    int count[3] = {0, 0, 0};
    // The eight-lane loop's runs come first (a piece's last pixels are left
    // to the one-value loop): this many values of each list are such runs,
    // eight consecutive pixels of one channel each.
    int runs[3] = {0, 0, 0};
};

template <class F, class Mask>
[[gnu::always_inline]] inline void keepUncovered(Uncovered &rest, int list, int c, int x, F values, Mask flags) {
    int &count = rest.count[list];
    putValues(rest.values[list], count, values);
    putFlags(rest.flags[list], count, flags);
    const int first = c * kPieceWidth + x;
    if constexpr (sizeof(F) == sizeof(float)) {
        rest.where[list][count] = first;
    }
#if VOZEZUVA_PLATE_LANES
    else {
        const lanes::I32 where = lanes::I32{0, 1, 2, 3, 4, 5, 6, 7} + first;
        std::memcpy(rest.where[list] + count, &where, sizeof where);
    }
#endif
    count += static_cast<int>(sizeof(F) / sizeof(float));
    if constexpr (sizeof(F) != sizeof(float)) rest.runs[list] = count;
}

// The general curve over what the quadratics left, premultiplied and flagged
// to be written.
void finishUncovered(Uncovered &rest, bool shared, bool associated, const ChannelCurves &fromWorking,
                     PixelPlanes &planes, int32_t (&changed)[3][kPieceWidth], Loops loops) {
    int length = 0;
    float *lists[3];
    if (shared) {
        length = (rest.count[0] + 2) / 3;
        for (int i = rest.count[0]; i < 3 * length; ++i) rest.values[0][i] = 0.0f;
        for (int c = 0; c < 3; ++c) lists[c] = rest.values[0] + c * length;
    } else {
        length = std::max({rest.count[0], rest.count[1], rest.count[2]});
        for (int c = 0; c < 3; ++c) {
            for (int i = rest.count[c]; i < length; ++i) rest.values[c][i] = 0.0f;
            lists[c] = rest.values[c];
        }
    }
    if (length == 0) return;
    fromWorking.applyPlanes(lists[0], lists[1], lists[2], length, loops);
    // Back where they came from, premultiplied, a run at a time as they were
    // kept.
    for (int list = 0; list < 3; ++list) {
        const int32_t *flags = rest.flags[list];
        const auto put = [&](auto lane, int i) {
            using F = typename decltype(lane)::Type;
            const int c = rest.where[list][i] / kPieceWidth;
            const int x = rest.where[list][i] % kPieceWidth;
            const F value = valuesAt<F>(rest.values[list], i);
            const F converted = associated ? value * valuesAt<F>(planes.alpha, x) : value;
            const auto flag = flagsAt<F>(flags, i);
            putValues(planes.colour[c], x, flag ? converted : valuesAt<F>(planes.colour[c], x));
            putFlags(changed[c], x, either(flagsAt<F>(changed[c], x), flag));
        };
        int i = 0;
#if VOZEZUVA_PLATE_LANES
        if (useLanes(loops)) i = stepLanes(rest.runs[list], put);
#endif
        for (; i < rest.count[list]; ++i) put(Lane<float>{}, i);
    }
}

// changedColour where the curve is per channel: the converted value of each
// channel from the quadratic of its result byte (result_curve.h) in one pass,
// already premultiplied (alpha is 1 where it is not associated, and x * 1 is
// x); the values the quadratics do not serve (a byte without one, a working
// value outside [0, 1], not a number) through the general curve after it. The
// same values, and bits, in the plain and the eight-lane loops.
void changedColourByByte(const Plate &plate, const ResultCurves &quadratics, const ChannelCurves &fromWorking,
                         const float *const (&working)[3], const uint8_t *before, const uint8_t *after, int count,
                         PixelPlanes &planes, int32_t (&changed)[3][kPieceWidth], Uncovered &rest, Loops loops) {
    const bool associated = plate.associatedAlpha;
    const bool shared = fromWorking.octaves(0) == fromWorking.octaves(1) &&
                        fromWorking.octaves(1) == fromWorking.octaves(2);
    const ResultRecord *const records[3] = {quadratics.records(0), quadratics.records(1), quadratics.records(2)};
    rest.count[0] = rest.count[1] = rest.count[2] = 0;
    rest.runs[0] = rest.runs[1] = rest.runs[2] = 0;
    // The pointers are taken by value, so that the loop keeps them in registers.
    const float *const alphas = planes.alpha;
    const float *const values[3] = {working[0], working[1], working[2]};
    float *const colours[3] = {planes.colour[0], planes.colour[1], planes.colour[2]};
    int32_t *const flags[3] = {changed[0], changed[1], changed[2]};
    stepPiece(count, loops, [=, &rest](auto lane, int x) {
        using F = typename decltype(lane)::Type;
        const F zero = splat<F>(0.0f);
        const F one = splat<F>(1.0f);
        const F alpha = associated ? valuesAt<F>(alphas, x) : one;
        const auto colour = alpha > zero;
        F was[3], is[3], value[3];
        std::remove_const_t<decltype(colour)> left[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            was[c] = bytesAt<F>(before, x, c + 1);
            is[c] = bytesAt<F>(after, x, c + 1);
            value[c] = valuesAt<F>(values[c], x);
            F terms[4];
            recordsAt(records[c], after, x, c + 1, terms);
            const F converted = resultQuadratic(terms[0], terms[1], terms[2], residualAt(value[c], was[c], is[c]));
            const auto moved = both(was[c] != is[c], colour);
            const auto served = both(maskOfBits(terms[3]), both(value[c] >= zero, value[c] <= one));
            putValues(colours[c], x, converted * alpha);
            putFlags(flags[c], x, both(moved, served));
            left[c] = butNot(moved, served);
        }
        // Most groups have nothing left for the general curve.
        if constexpr (sizeof(F) == sizeof(float)) {
            for (int c = 0; c < 3; ++c) {
                if (left[c]) keepUncovered(rest, shared ? 0 : c, c, x, addChangeOf(value[c], was[c], is[c]), left[c]);
            }
        } else {
            const auto anyLeft = left[0] | left[1] | left[2];
            uint64_t words[4];
            std::memcpy(words, &anyLeft, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) == 0) return;
            for (int c = 0; c < 3; ++c) {
                std::memcpy(words, &left[c], sizeof words);
                if ((words[0] | words[1] | words[2] | words[3]) == 0) continue;
                keepUncovered(rest, shared ? 0 : c, c, x, addChangeOf(value[c], was[c], is[c]), left[c]);
            }
        }
    });
    finishUncovered(rest, shared, associated, fromWorking, planes, changed, loops);
}

// The way back over rows [y0, y1), in the plate's own depth.
template <typename T>
void addResultRowsOf(Plate &plate, const standin::Image &before, const standin::Image &result,
                     const WorkingRows &working, int y0, int y1, Loops loops) {
    OIIO::ImageBuf &output = plate.image;
    const cli::ImageHeader &desc = headerOf(output);
    const int width = desc.width;
    const int channels = desc.nchannels;
    const ChannelCurves &fromWorking = curvesBetween(workingSpace(), plate.colorSpace);
    auto planes = std::make_unique<PixelPlanes>();
    auto changed = std::make_unique<int32_t[][kPieceWidth]>(3);
    // Where the curve treats each channel on its own, the quadratics per byte
    // serve most values (see changedColourByByte).
    const ResultCurves *quadratics =
        fromWorking.octaves(0) ? resultCurvesBetween(workingSpace(), plate.colorSpace) : nullptr;
    auto rest = quadratics ? std::make_unique<Uncovered>() : nullptr;
    for (int y = y0; y < y1; ++y) {
        T *row = plateRow<T>(output, y);
        for (int x0 = 0; x0 < width; x0 += kPieceWidth) {
            const int count = std::min(kPieceWidth, width - x0);
            const uint8_t *was = before.pixel(x0, y);
            const uint8_t *is = result.pixel(x0, y);
            // Only pixels whose bytes changed are looked at again.
            if (std::memcmp(was, is, static_cast<std::size_t>(count) * 4) == 0) continue;
            T *pixels = row + static_cast<std::size_t>(x0) * channels;
            // Alpha is all the way back needs of the plate; the colour
            // comes from the kept working values.
            if (plate.associatedAlpha) {
                readAlpha(static_cast<const T *>(pixels), channels, plate.hasAlpha, count, *planes, loops);
            }
            auto &flags = *reinterpret_cast<int32_t(*)[3][kPieceWidth]>(changed.get());
            const float *const values[3] = {working.row(y, 0) + x0, working.row(y, 1) + x0,
                                            working.row(y, 2) + x0};
            if (quadratics) {
                changedColourByByte(plate, *quadratics, fromWorking, values, was, is, count, *planes, flags,
                                    *rest, loops);
            } else {
                changedColour(plate, fromWorking, values, was, is, count, *planes, flags, loops);
            }
            writeChangedColour(pixels, channels, count, *planes, flags, loops);
        }
    }
}

void checkFrameOf(const Plate &plate, const ModuleFrame &frame) {
    const cli::ImageHeader &desc = headerOf(plate.image);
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
                for (int c = 0; c < 3; ++c) pixel[c] = static_cast<float>(after[c + 1]) / 255.0f;
                pixel[3] = static_cast<float>(after[0]) / 255.0f;
            }
            fromWorking.apply(rgba.data(), width);
            if (plate.associatedAlpha) {
                for (int x = 0; x < width; ++x) {
                    float *pixel = rgba.data() + x * kRgba;
                    for (int c = 0; c < 3; ++c) pixel[c] *= pixel[3];
                }
            }
            toPixelType(rgba.data(), converted.data(), rgba.size(), loops);
            T *target = plateRow<T>(output, y);
            for (int x = 0; x < width; ++x, target += channels) {
                const T *pixel = converted.data() + x * kRgba;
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
        frame.image = standin::Image(desc.width, desc.height);
    }
    if (holdsModuleBytes(plate) || !keepWorking) {
        frame.working.clear();
    } else {
        frame.working.resize(static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height) * 3);
    }
    if (holdsModuleBytes(plate)) {
        bytesToModule(plate, frame.image, threads);
    } else {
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

standin::Image moduleImage(const Plate &plate, int threads) {
    ModuleFrame frame;
    fillFrame(plate, frame, false, threads, Loops::Fastest);
    return std::move(frame.image);
}

void toModuleRows(const Plate &plate, standin::Image *image, const WorkingRows &working, int y0, int y1,
                  Loops loops) {
    withPixelType(headerOf(plate.image).format, [&](auto type) {
        toModuleRowsOf<decltype(type)>(plate, image, working, y0, y1, false, loops);
    });
}

void addResultRows(Plate &plate, const standin::Image &before, const standin::Image &result,
                   const WorkingRows &working, int y0, int y1, Loops loops) {
    withPixelType(headerOf(plate.image).format, [&](auto type) {
        addResultRowsOf<decltype(type)>(plate, before, result, working, y0, y1, loops);
    });
}

void addModuleResult(Plate &plate, const ModuleFrame &frame, const standin::Image &result,
                     ResultDepth depth, int threads, Loops loops) {
    if (holdsModuleBytes(plate)) {
        resultBytesToPlate(result, plate.hasAlpha, plate.image, threads);
        return;
    }
    withPixelType(headerOf(plate.image).format, [&](auto type) {
        using T = decltype(type);
        if (depth == ResultDepth::EightBit) {
            addEightBitResult<T>(plate, result, threads, loops);
        } else {
            addResultInDepth<T>(plate, frame, result, threads, loops);
        }
    });
}

}  // namespace vozezuva::cli::plates
