// Whether the plate loops run eight values at a time on this machine, and the
// choice for the tests that compare those loops with the one-value ones.
//
// The eight-lane loops are compiled for AVX2 and F16C (x86-64 only) and chosen
// at run time when the processor has both; they give the same bits as the plain
// loops (each lane does the plain loop's float operations in its order, and
// nothing is fused: neither the lane functions nor the plain ones are built for
// FMA).
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define VOZEZUVA_PLATE_LANES 1
#else
#define VOZEZUVA_PLATE_LANES 0
#endif

namespace vozezuva::cli::plates {

enum class Loops {
    Fastest,  // eight lanes where the processor has them
    Plain,    // one value at a time: the reference
};

// True when this processor runs the eight-lane loops.
bool plateLanesAvailable();

inline bool useLanes(Loops loops) { return loops == Loops::Fastest && plateLanesAvailable(); }

// Stands for the lane type V (float, or lanes::F32 below) in calls, so that no
// vector is passed by value from the AVX2 loops into functions compiled without
// it (the two pass 32-byte vectors differently).
template <class V>
struct Lane {
    using Type = V;
};

}  // namespace vozezuva::cli::plates

#if VOZEZUVA_PLATE_LANES
#include <cstdint>
#include <cstring>

// 32-byte vectors pass between inline functions only; the ABI note about them
// on targets without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vozezuva::cli::plates::lanes {

// Eight lanes of f32 and int32 in one AVX2 register. The pure per-value steps
// (plate_pixels.h) are templates over float and these: the same source text
// gives the same IEEE operations lane by lane.
using F32 = float __attribute__((vector_size(32)));
using I32 = int32_t __attribute__((vector_size(32)));
inline constexpr int kLanes = 8;

[[gnu::always_inline]] inline F32 load(const float *values) {
    F32 lanes;
    std::memcpy(&lanes, values, sizeof lanes);
    return lanes;
}

[[gnu::always_inline]] inline void store(float *values, F32 lanes) { std::memcpy(values, &lanes, sizeof lanes); }

}  // namespace vozezuva::cli::plates::lanes

#pragma GCC diagnostic pop
#endif
