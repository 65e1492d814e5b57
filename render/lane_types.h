// The vector types of the eight-pixel groups: eight f32, int32 and uint32 lanes
// in one 32-byte AVX2 register, and eight doubles in a 64-byte vector that GCC
// splits into two 32-byte halves.
//
// The doubles take arithmetic and conversions only, never a comparison or a
// select: without AVX-512, GCC lowers 64-byte comparisons and selects to one lane
// at a time (about 120 of the 598 instructions per eight pixels of the Uniform
// loop), while it splits arithmetic and conversions into native halves. Every
// comparison the kernels need is made in f32 on a value that is exact in f32 (see
// lanes::wrapHue and lanes::reduceLatticePeriod). Uniform 91 -> 119 Mpix/s with
// that and allLanes below (one core of the shared AMD EPYC build machine,
// 3840 x 2160). Writing the halves out as two 4-lane vectors gave the same
// instructions for the arithmetic and worse ones for the conversions.
#pragma once

#include <cstdint>

// The groups are built for x86-64 only, where the kernels compile them for AVX2
// and choose them at run time when the processor has it; lowered to SSE2 they are
// slower than the plain loop. Elsewhere the plain loop runs.
#if defined(__GNUC__) && defined(__x86_64__)
#define VOZEZUVA_PIXEL_LANES 1
#else
#define VOZEZUVA_PIXEL_LANES 0
#endif

#if VOZEZUVA_PIXEL_LANES

// 32-byte vectors are passed between inline functions only; the ABI note about
// them on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::render::lanes {

inline constexpr int32_t kLanes = 8;

using F32 = float __attribute__((vector_size(32)));
using I32 = int32_t __attribute__((vector_size(32)));
using U32 = uint32_t __attribute__((vector_size(32)));
using F32x4 = float __attribute__((vector_size(16)));  // four lanes, as a 16-byte load

template <class V, class S>
constexpr V broadcast(S value) {
    return V{} + value;
}

// True when every lane of a comparison's result is true (all bits set), by
// halving: three shuffles and ANDs instead of a test and a jump per lane.
template <class Mask>
inline bool allLanes(Mask mask) {
    const I32 m = reinterpret_cast<I32>(mask);
    const I32 quarters = m & __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    const I32 pairs = quarters & __builtin_shufflevector(quarters, quarters, 2, 3, 0, 1, 6, 7, 4, 5);
    const I32 all = pairs & __builtin_shufflevector(pairs, pairs, 1, 0, 3, 2, 5, 4, 7, 6);
    return all[0] != 0;
}

// Some lane helpers use AVX2 builtins where GCC's lowering of the plain vector
// expression is longer (a mask test, max and min, byte shuffles and packs). GCC
// builds them for AVX2 (VOZEZUVA_AVX2_LANE) and inlines them into the kernels'
// AVX2 group loops; they are for AVX2 code only. Clang refuses 32-byte vectors
// passed by value between functions built for different targets, so under clang
// (the fuzzing build) VOZEZUVA_LANE_BUILTINS is 0 and those helpers use the
// plain expressions, which give the same results (each helper says why).
#if defined(__clang__)
#define VOZEZUVA_LANE_BUILTINS 0
#define VOZEZUVA_AVX2_LANE inline
#define VOZEZUVA_AVX2_LANE_INLINED inline
#else
#define VOZEZUVA_LANE_BUILTINS 1
#define VOZEZUVA_AVX2_LANE [[gnu::target("avx2")]] inline
#define VOZEZUVA_AVX2_LANE_INLINED [[gnu::target("avx2"), gnu::always_inline]] inline
#endif

// everyLane(mask): allLanes as one vmovmskps.
VOZEZUVA_AVX2_LANE_INLINED bool everyLane(I32 mask) {
#if VOZEZUVA_LANE_BUILTINS
    return __builtin_ia32_movmskps256(reinterpret_cast<F32>(mask)) == 0xFF;
#else
    return allLanes(mask);
#endif
}

// --- Doubles ------------------------------------------------------------------

using F64 = double __attribute__((vector_size(64)));

// f32 to double is exact; double to f32 rounds to nearest, as static_cast does.
inline F64 widen(F32 value) { return __builtin_convertvector(value, F64); }
inline F32 narrow(F64 value) { return __builtin_convertvector(value, F32); }

// Truncation toward zero, for values inside the int32 range.
inline I32 truncToI32(F64 value) { return __builtin_convertvector(value, I32); }
inline F64 toF64(I32 value) { return __builtin_convertvector(value, F64); }

}  // namespace vozezuva::render::lanes

#pragma GCC diagnostic pop

#endif  // VOZEZUVA_PIXEL_LANES
