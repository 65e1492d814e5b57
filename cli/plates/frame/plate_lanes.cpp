#include "cli/plates/frame/plate_lanes.h"

#if VOZEZUVA_PLATE_LANES
#include <cpuid.h>
#endif

namespace vozezuva::cli::plates {

bool plateLanesAvailable() {
#if VOZEZUVA_PLATE_LANES
    // F16C is bit 29 of ECX in cpuid leaf 1, asked directly: clang 14 knows no
    // "f16c" for __builtin_cpu_supports. "avx2" there also checks that the
    // system saves the 32-byte registers.
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __builtin_cpu_supports("avx2") && __get_cpuid(1, &a, &b, &c, &d) != 0 &&
               (c & bit_F16C) != 0;
    }();
    return available;
#else
    return false;
#endif
}

}  // namespace vozezuva::cli::plates
