// Sizes in bytes and times in seconds as options take them: "512M", "4G",
// "1.5T" or a plain number of bytes (K, M, G, T are powers of 1024; a trailing
// "B" or "iB" is allowed), and "30" or "2.5" seconds. They throw UsageError
// naming the option, the value and what is allowed.
#pragma once

#include <cstdint>
#include <string_view>

namespace vozezuva::cli {

// A size of at least 1 MiB.
uint64_t parseByteSize(std::string_view option, std::string_view text);

// A positive, finite number of seconds of at most a day.
double parseSeconds(std::string_view option, std::string_view text);

}  // namespace vozezuva::cli
