// How much memory the command lets itself use: the limit of --memory-limit (by
// default half of the machine's memory), what one frame needs, and how many
// frames may be in memory at once.
#pragma once

#include <cstdint>
#include <string>

namespace vozezuva::cli {

// The machine's physical memory, and what the kernel reports as available now
// (MemAvailable; the physical memory where it cannot tell).
uint64_t machineMemoryBytes();
uint64_t availableMemoryBytes();

// The default of --memory-limit: half of the machine's memory, so that one
// frame can never take the machine down with it.
uint64_t defaultMemoryLimit();

// "1.5 GiB", "64 MiB", "512 bytes".
std::string byteText(uint64_t bytes);

// How many frames fit in `budget` bytes at `perFrame` bytes each: `requested`,
// or fewer (at least 1) when they would not fit.
int threadsForMemory(int requested, uint64_t perFrame, uint64_t budget);

}  // namespace vozezuva::cli
