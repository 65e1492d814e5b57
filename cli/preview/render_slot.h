// One render at a time, and the newest request next. A slider drag sends a
// request for every step; rendering each in turn would show the image ever
// further behind the slider. So at most one request waits: when a newer one
// arrives, the waiting one gives up (its client has moved on), and the render in
// progress finishes, since a plug-in command cannot be stopped half way.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vozezuva::cli::preview {

class RenderSlot {
public:
    // Held while a request renders. An empty Turn (superseded()) means a newer
    // request took its place before the slot was free.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn &&other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
        Turn &operator=(Turn &&) = delete;
        ~Turn();
        bool superseded() const { return slot_ == nullptr; }

    private:
        friend class RenderSlot;
        explicit Turn(RenderSlot *slot) : slot_(slot) {}
        RenderSlot *slot_ = nullptr;
    };

    // Waits until the slot is free or a newer request arrives.
    Turn wait();

    // How many requests have asked for a turn so far.
    uint64_t requests();

private:
    void release();

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t latest_ = 0;  // the ticket of the newest request
    bool busy_ = false;
};

}  // namespace vozezuva::cli::preview
