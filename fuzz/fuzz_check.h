// A broken promise found while fuzzing: printed, then abort(), which libFuzzer
// reports as a crash and saves the input for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vozezuva::fuzz {

[[noreturn]] inline void fuzzFailure(const std::string &what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

inline void fuzzCheck(bool holds, const std::string &what) {
    if (!holds) fuzzFailure(what);
}

}  // namespace vozezuva::fuzz
