// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "cli/plates/frame/result_lanes.h"

#include <cstddef>
#include <cstdint>

#include "cli/plates/frame/plate_lanes.h"

#if VOZEZUVA_PLATE_LANES
#include <immintrin.h>

#include "cli/plates/colour/curve_lanes.h"
#include "cli/plates/frame/byte_quadratic.h"
#include "cli/plates/frame/half_interleave.h"
#endif

namespace vozezuva::cli::plates {

#if VOZEZUVA_PLATE_LANES
namespace {

// Where a changed-channel byte goes among eight pixels' halves: for each
// 16-bit place of the pixels' registers, both its bytes take the flag byte
// (0 or 0xFF) of its pixel and channel from the module's words (alpha, red,
// green, blue a pixel), and the places of alpha, which is never written, 0.
// `Quads`: two registers of four RGBA pixels, each 128-bit half two pixels,
// shuffled from a word register whose halves both hold the four pixels.
// `Triples`: three 128-bit registers of interleaved RGB (value v of the 24 is
// pixel v / 3, channel v % 3), from the low or the high four pixels.
struct FlagShuffles {
    alignas(32) uint8_t quads[32];
    alignas(16) uint8_t triples[3][2][16];  // [part][low or high four pixels]
    constexpr FlagShuffles() : quads(), triples() {
        for (int place = 0; place < 16; ++place) {
            const int pixel = place / 4;  // of the four in the register
            const int channel = place % 4;
            for (int half = 0; half < 2; ++half) {
                const uint8_t flag = channel == 3 ? 0x80 : static_cast<uint8_t>(4 * pixel + channel + 1);
                quads[2 * place + half] = flag;
            }
        }
        for (int part = 0; part < 3; ++part) {
            for (int four = 0; four < 2; ++four) {
                for (int place = 0; place < 8; ++place) {
                    const int value = 8 * part + place;
                    const int pixel = value / 3;
                    const bool here = pixel / 4 == four;
                    const uint8_t flag = here ? static_cast<uint8_t>(4 * (pixel % 4) + value % 3 + 1) : 0x80;
                    triples[part][four][2 * place] = flag;
                    triples[part][four][2 * place + 1] = flag;
                }
            }
        }
    }
};
constexpr FlagShuffles kFlagShuffles;

// The alpha of eight RGBA half pixels held as two registers of four: each
// pixel's alpha is the top 16 bits of its 64; two packings bring the eight
// together (in the order 0 1, 4 5, 2 3, 6 7 of pairs), one permute puts them
// in order.
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline __m256 alphaOfQuads(const __m256i (&own)[2]) {
    const __m256i pairs = _mm256_packus_epi32(_mm256_srli_epi64(own[0], 48), _mm256_srli_epi64(own[1], 48));
    const __m256i packed = _mm256_packus_epi32(pairs, pairs);
    const __m256i ordered = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
    return _mm256_cvtph_ps(_mm256_castsi256_si128(ordered));
}

// The new halves of red, green and blue of eight pixels put in the places
// of their RGBA pixels (alpha 0: the flags keep the plate's own there), as
// two registers of four pixels: red beside blue, interleaved with green, gives
// each pixel's red and green in the low halves and its blue in the high ones;
// one permute per register puts each pixel's two 32-bit parts together.
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline void quadsOf(const __m128i (&value)[3], __m256i (&out)[2]) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i redBlue = _mm256_inserti128_si256(_mm256_castsi128_si256(value[0]), value[2], 1);
    const __m256i green = _mm256_zextsi128_si256(value[1]);
    out[0] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi16(redBlue, green), order);
    out[1] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi16(redBlue, green), order);
}

// Eight pixels of the row from x on: `own` their halves as read, `halves` the
// new colour, `changed` one byte per pixel and module channel (0xFF where the
// channel is written). Unchanged places keep the plate's bits.
template <int kChannels>
[[gnu::target("avx2,f16c"), gnu::always_inline]] inline void storePixels(half *pixels, const __m256i (&own)[2],
                                                                        const __m128i (&own3)[3],
                                                                        const __m128i (&halves)[3],
                                                                        __m256i changed) {
    if constexpr (kChannels == 4) {
        const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i *>(kFlagShuffles.quads));
        const __m256i low = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(changed, 0x44), shuffle);
        const __m256i high = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(changed, 0xEE), shuffle);
        __m256i values[2];
        quadsOf(halves, values);
        auto *target = reinterpret_cast<__m256i *>(pixels);
        _mm256_storeu_si256(target, _mm256_blendv_epi8(own[0], values[0], low));
        _mm256_storeu_si256(target + 1, _mm256_blendv_epi8(own[1], values[1], high));
    } else {
        const auto shuffle = [](int part, int four) {
            return _mm_load_si128(reinterpret_cast<const __m128i *>(kFlagShuffles.triples[part][four]));
        };
        const __m128i low = _mm256_castsi256_si128(changed);
        const __m128i high = _mm256_extracti128_si256(changed, 1);
        const __m128i flags[3] = {
            _mm_shuffle_epi8(low, shuffle(0, 0)),
            _mm_or_si128(_mm_shuffle_epi8(low, shuffle(1, 0)), _mm_shuffle_epi8(high, shuffle(1, 1))),
            _mm_shuffle_epi8(high, shuffle(2, 1)),
        };
        __m128i values[3];
        interleaveTriples(halves, values);
        auto *target = reinterpret_cast<__m128i *>(pixels);
        for (int k = 0; k < 3; ++k) _mm_storeu_si128(target + k, _mm_blendv_epi8(own3[k], values[k], flags[k]));
    }
}

// The general curve of eight lanes' changed values, for the lanes the
// quadratics leave. Out of line: most eights need none of it, and the main
// loop keeps its registers.
[[gnu::target("avx2,f16c"), gnu::noinline]] __m256 generalCurve(const CurveLanes &curve, __m256 value, __m256 before,
                                                                __m256 after) {
    const lanes::F32 kept = value;
    const lanes::F32 was = before;
    const lanes::F32 is = after;
    lanes::F32 changed;
    changedValue(kept, was, is, changed);
    return curve(changed, nullptr);
}

// The way back over `groups` eights of pixels of one row.
template <int kChannels, bool kAssociated>
[[gnu::target("avx2,f16c"), gnu::flatten]] void rowFromResult(half *pixels, int groups,
                                                              const ResultRecord *const (&records)[3],
                                                              const CurveLanes *const (&curve)[3],
                                                              const ResultRowSource &source) {
    // Copies, so that the compiler need not read them again after each store.
    const uint8_t *const before = source.before;
    const uint8_t *const after = source.after;
    const float *const working[3] = {source.working[0], source.working[1], source.working[2]};
    const ResultRecord *const record[3] = {records[0], records[1], records[2]};
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i all = _mm256_set1_epi32(-1);
    for (int g = 0; g < groups; ++g) {
        const int x = 8 * g;
        half *const group = pixels + static_cast<std::size_t>(x) * kChannels;
        const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(before + 4 * x));
        const __m256i is = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(after + 4 * x));
        __m256i own[2] = {};
        __m128i own3[3] = {};
        if constexpr (kChannels == 4) {
            own[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group));
            own[1] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group) + 1);
        } else {
            for (int k = 0; k < 3; ++k) own3[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(group) + k);
        }
        // Colour is changed only where associated alpha is above 0 (not where
        // it is 0 or not a number), as in changed_colour.cpp.
        __m256 alpha = _mm256_set1_ps(1.0f);
        __m256i colour = all;
        if constexpr (kAssociated) {
            alpha = alphaOfQuads(own);
            colour = _mm256_castps_si256(_mm256_cmp_ps(alpha, _mm256_setzero_ps(), _CMP_GT_OQ));
        }
        __m128i halves[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            const int shift = 8 * (c + 1);
            // Blue is the top byte: the shift alone leaves it.
            const __m256i wasShifted = _mm256_srli_epi32(was, shift);
            const __m256i isShifted = _mm256_srli_epi32(is, shift);
            const __m256i wasByte = c == 2 ? wasShifted : _mm256_and_si256(wasShifted, lowByte);
            const __m256i isByte = c == 2 ? isShifted : _mm256_and_si256(isShifted, lowByte);
            const lanes::F32 value = _mm256_loadu_ps(working[c] + x);
            const lanes::F32 wasValue = _mm256_cvtepi32_ps(wasByte);
            const lanes::F32 isValue = _mm256_cvtepi32_ps(isByte);
            lanes::F32 converted;
            lanes::I32 served;
            byteQuadratic(record[c], after, x, c + 1, value, wasValue, isValue, converted, served);
            const __m256i moved = _mm256_andnot_si256(_mm256_cmpeq_epi32(wasByte, isByte), colour);
            const __m256i left = _mm256_andnot_si256(reinterpret_cast<const __m256i &>(served), moved);
            // Few eights hold a value the quadratics leave (a byte without
            // one, a value outside [0, 1]): those take the general curve of
            // the changed value, as the piece loops' leftovers do.
            __m256 result = converted;
            if (!_mm256_testz_si256(left, left)) {
                const __m256 general = generalCurve(*curve[c], value, wasValue, isValue);
                result = _mm256_blendv_ps(result, general, _mm256_castsi256_ps(left));
            }
            if constexpr (kAssociated) result = _mm256_mul_ps(result, alpha);
            halves[c] = _mm256_cvtps_ph(result, _MM_FROUND_TO_NEAREST_INT);
        }
        // Changed channels, one byte each in the module's words: where the
        // byte moved and there is colour to change.
        const __m256i changed = _mm256_andnot_si256(_mm256_cmpeq_epi8(was, is), colour);
        storePixels<kChannels>(group, own, own3, halves, changed);
    }
}

template <int kChannels>
[[gnu::target("avx2,f16c")]] void rowOfLayout(half *pixels, bool associated, int groups,
                                              const ResultCurves &quadratics, const ChannelCurves &curves,
                                              const ResultRowSource &source) {
    const ResultRecord *const records[3] = {quadratics.records(0), quadratics.records(1), quadratics.records(2)};
    const CurveLanes red(curves.curve(0), curves.table(0));
    const CurveLanes green(curves.curve(1), curves.table(1));
    const CurveLanes blue(curves.curve(2), curves.table(2));
    const CurveLanes *const curve[3] = {&red, &green, &blue};
    if (associated) {
        rowFromResult<kChannels, true>(pixels, groups, records, curve, source);
    } else {
        rowFromResult<kChannels, false>(pixels, groups, records, curve, source);
    }
}

}  // namespace
#endif

int halfRowFromResult(half *pixels, int channels, bool hasAlpha, bool associated, int count,
                      const ResultCurves &quadratics, const ChannelCurves &curves, const ResultRowSource &source) {
#if VOZEZUVA_PLATE_LANES
    const bool quads = channels == 4 && hasAlpha;
    const bool triples = channels == 3;
    if (!plateLanesAvailable() || !(quads || triples) || !curves.perChannel()) return 0;
    const int groups = count / 8;
    if (quads) {
        rowOfLayout<4>(pixels, associated, groups, quadratics, curves, source);
    } else {
        rowOfLayout<3>(pixels, false, groups, quadratics, curves, source);  // no alpha: nothing to multiply by
    }
    return groups * 8;
#else
    (void)pixels, (void)channels, (void)hasAlpha, (void)associated, (void)count, (void)quadratics, (void)curves,
        (void)source;
    return 0;
#endif
}

}  // namespace vozezuva::cli::plates
