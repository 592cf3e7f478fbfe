/*
 * Maps handles to captures through a fixed array of slots under one mutex. A slot is free when its
 * capture pointer is null, and its generation changes at each removal so that old handles stop
 * matching.
 */
#include "engine/audio/CaptureTable.h"

#include "RYDisplay.h"

#include "engine/audio/SoundCapture.h"
#include "engine/port/PortTable.h"

namespace viz {
namespace {

static_assert(CaptureTable::kSlots == RY_MAX_CAPTURES, "the documented limit is the table's size");

constexpr uint32_t kGenerationMask = 0xfff;

uint32_t handleOf(uint32_t generation, uint32_t slot) {
    return (static_cast<uint32_t>(HandleKind::SoundCapture) << 28) |
           ((generation & kGenerationMask) << 16) | slot;
}

}  // namespace

CaptureTable &CaptureTable::instance() {
    // Never destroyed: captures a host left open end with the process.
    static CaptureTable *table = new CaptureTable;
    return *table;
}

uint32_t CaptureTable::freeHandle() {
    // The lowest free slot is taken. Generations are never 0, so even slot 0 gives a nonzero
    // handle and 0 can mean that the table is full.
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        if (!slots_[slot].capture) {
            return handleOf(slots_[slot].generation, slot);
        }
    }
    return 0;
}

CaptureTable::Slot *CaptureTable::slotOf(uint32_t handle) {
    const uint32_t slot = handle & 0xffff;
    // The slot's range is checked before it is used as an index. The null test matters because a
    // free slot already carries the generation of its next handle.
    if (PortTable::kindOf(handle) != HandleKind::SoundCapture || slot >= kSlots ||
        ((handle >> 16) & kGenerationMask) != slots_[slot].generation || !slots_[slot].capture) {
        return nullptr;
    }
    return &slots_[slot];
}

std::shared_ptr<SoundCapture> CaptureTable::find(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot *slot = slotOf(handle);
    return slot != nullptr ? slot->capture : nullptr;
}

std::shared_ptr<SoundCapture> CaptureTable::remove(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot *slot = slotOf(handle);
    if (slot == nullptr) {
        return nullptr;
    }
    // Runs from 1 to 4095 and back to 1, skipping 0.
    slot->generation = (slot->generation % kGenerationMask) + 1;
    // Moving the pointer out frees the slot; the caller closes the capture after the lock is gone.
    return std::move(slot->capture);
}

}  // namespace viz
