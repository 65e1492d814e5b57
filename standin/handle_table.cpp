/*
 * Makes and frees handles in two parts, a calloc block and a separately allocated pointer to it.
 * The mutex guards the map alone; blocks are allocated and freed outside it. Whoever removes a
 * handle's map entry is the one who frees it.
 */
#include "standin/handle_table.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace vozezuva::standin {

namespace {

void freeHandle(HostHandle handle) {
    std::free(*handle);
    delete handle;
}

}  // namespace

// Takes no lock, so other threads must be done with the table by now.
HandleTable::~HandleTable() {
    for (auto &entry : sizes_) freeHandle(entry.first);
}

HostHandle HandleTable::make(uint64_t size) {
    if (size > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) return nullptr;
    // calloc(0) may return null; a zero-sized block still gets a distinct address.
    void *block = std::calloc(size == 0 ? 1 : static_cast<std::size_t>(size), 1);
    if (block == nullptr) return nullptr;
    HostHandle handle = new (std::nothrow) void *(block);
    if (handle == nullptr) {
        std::free(block);
        return nullptr;
    }
    // The map insertion can throw; without the catch both allocations would leak.
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_.emplace(handle, size);
    } catch (...) {
        freeHandle(handle);
        return nullptr;
    }
    return handle;
}

HandleTable::Disposal HandleTable::dispose(HostHandle handle) {
    if (handle == nullptr) return Disposal::Null;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Of two threads disposing of one handle, a single erase returns 1, so the block is freed
        // once.
        if (sizes_.erase(handle) == 0) return Disposal::Untracked;
    }
    freeHandle(handle);
    return Disposal::Disposed;
}

bool HandleTable::owns(HostHandle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_.count(handle) != 0;
}

std::size_t HandleTable::live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_.size();
}

uint64_t HandleTable::sizeOf(HostHandle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = sizes_.find(handle);
    // A live handle made with size 0 also gives 0; owns() tells the two apart.
    return found == sizes_.end() ? 0 : found->second;
}

}  // namespace vozezuva::standin
