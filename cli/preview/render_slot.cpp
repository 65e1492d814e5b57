/*
 * Hands out the slot by ticket: wait takes the next number and wakes earlier waiters, and the Turn
 * it returns releases the slot when destroyed.
 */
#include "cli/preview/render_slot.h"

namespace vozezuva::cli::preview {

RenderSlot::Turn::~Turn() {
    if (slot_ != nullptr) slot_->release();
}

RenderSlot::Turn RenderSlot::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = ++latest_;
    changed_.notify_all();  // an older waiter learns that it is superseded
    changed_.wait(lock, [&] { return !busy_ || latest_ != ticket; });
    // Checked before busy_ is set, so a superseded request leaves a free slot to the newer one.
    if (latest_ != ticket) return Turn();
    busy_ = true;
    return Turn(this);
}

uint64_t RenderSlot::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
}

void RenderSlot::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
    }
    changed_.notify_all();
}

}  // namespace vozezuva::cli::preview
