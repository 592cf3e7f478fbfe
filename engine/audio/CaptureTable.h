// CaptureTable.h - the handles of talk captures, of the kind SoundCapture:
// bits 28-31 the kind, 16-27 the slot's generation, 0-15 the slot, as port
// handles, so that a stale, made-up or port handle finds nothing here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace viz {

class SoundCapture;

class CaptureTable {
public:
    static constexpr uint32_t kSlots = 64;

    static CaptureTable &instance();

    // Stores the capture made by `make(handle)`; 0 when every slot is used.
    template <class Make>
    uint32_t add(Make make);
    std::shared_ptr<SoundCapture> find(uint32_t handle);
    std::shared_ptr<SoundCapture> remove(uint32_t handle);

private:
    struct Slot {
        uint32_t generation = 1;
        std::shared_ptr<SoundCapture> capture;
    };
    uint32_t freeHandle();          // under mutex_; 0 for none
    Slot *slotOf(uint32_t handle);  // under mutex_; null unless the handle is current

    std::mutex mutex_;
    std::array<Slot, kSlots> slots_;
};

template <class Make>
uint32_t CaptureTable::add(Make make) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t handle = freeHandle();
    if (handle != 0) {
        slots_[handle & 0xffff].capture = make(handle);
    }
    return handle;
}

}  // namespace viz
