/*
 * Asks the system how much memory there is and turns a byte budget into a number of frames held at
 * once. The default limit and the fallback for available memory both rest on machineMemoryBytes,
 * so its guess for an unknown machine carries through to them. byteText only words such numbers
 * for messages.
 */
#include "cli/limits/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vozezuva::cli {

uint64_t machineMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 32;  // unknown: assume 4 GiB
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t availableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    // A line that is not a name followed by a number fails the extraction and is passed over. The
    // kernel gives the value in KiB, hence the factor 1024.
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t kib = 0;
        if (fields >> key >> kib && key == "MemAvailable:") return kib * 1024;
    }
    return machineMemoryBytes();
}

uint64_t defaultMemoryLimit() { return machineMemoryBytes() / 2; }

std::string byteText(uint64_t bytes) {
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes);
    // Starts below the table because the first division already leads to KiB: 1536 becomes 1.5
    // with unit 0. Values under 1024 returned above, so the index is never still -1 when it is
    // used.
    int unit = -1;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

int threadsForMemory(int requested, uint64_t perFrame, uint64_t budget) {
    if (perFrame == 0) return std::max(requested, 1);
    // At least one, so a frame larger than the whole budget still gets a thread. With 10 GiB and 3
    // GiB per frame, 8 requested threads become 3.
    const uint64_t fit = std::max<uint64_t>(budget / perFrame, 1);
    return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(requested, 1)), fit));
}

}  // namespace vozezuva::cli
