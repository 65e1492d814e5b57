// Host memory handles: a handle points at a pointer to a zeroed block. The table
// remembers every handle it made so that disposing of a foreign or already
// disposed handle is noticed instead of freeing memory the host does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "host/effect_host.h"

namespace vozezuva::standin {

class HandleTable {
public:
    enum class Disposal { Disposed, Null, Untracked };

    HandleTable() = default;
    ~HandleTable();  // frees the handles that were never disposed of
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    // A handle to `size` zeroed bytes, or null when there is no memory.
    HostHandle make(uint64_t size);
    Disposal dispose(HostHandle handle);
    bool owns(HostHandle handle) const;
    std::size_t live() const;
    // The block size a live handle was made with (0 for others).
    uint64_t sizeOf(HostHandle handle) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<HostHandle, uint64_t> sizes_;
};

}  // namespace vozezuva::standin
