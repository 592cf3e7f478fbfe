/*
 * Hands out 32-bit handles for stream recorders and resolves them through a fixed array of slots.
 * A handle packs the kind, the slot's generation and its index; lookups compare the generation, so
 * a handle goes dead once its recorder is removed. Each slot has its own mutex, and add takes the
 * allocation mutex before a slot's.
 */
#include "engine/record/RecordTable.h"

#include "engine/port/PortTable.h"

namespace viz {
namespace {

constexpr uint32_t kSlotMask = 0xffff;
constexpr uint32_t kGenerationMask = 0xfff;

uint32_t makeHandle(uint32_t generation, uint32_t slot) {
    return (static_cast<uint32_t>(HandleKind::StreamRecord) << 28) |
           ((generation & kGenerationMask) << 16) | (slot & kSlotMask);
}

}  // namespace

RecordTable &RecordTable::instance() {
    static RecordTable table;
    return table;
}

RecordTable::~RecordTable() {
    for (Slot &slot : slots_) {
        std::shared_ptr<StreamRecorder> recorder;
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            recorder = std::move(slot.recorder);
        }
        // Closed after the slot's mutex is released, so that finishing a record does not hold it.
        if (recorder) {
            (void)recorder->close(false);
        }
    }
}

uint32_t RecordTable::add(std::shared_ptr<StreamRecorder> recorder) {
    std::lock_guard<std::mutex> allocation(allocation_);
    for (uint32_t n = 0; n < kSlots; ++n) {
        // The search starts after the slot last given out, which puts off the reuse of a freed
        // one.
        const uint32_t index = (next_ + n) % kSlots;
        Slot &slot = slots_[index];
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.recorder) {
            slot.recorder = std::move(recorder);
            next_ = (index + 1) % kSlots;
            return makeHandle(slot.generation, index);
        }
    }
    return 0;
}

const RecordTable::Slot *RecordTable::slotOf(uint32_t handle) const {
    const uint32_t index = handle & kSlotMask;
    if (PortTable::kindOf(handle) != HandleKind::StreamRecord || index >= kSlots) {
        return nullptr;
    }
    return &slots_[index];
}

std::shared_ptr<StreamRecorder> RecordTable::find(uint32_t handle) const {
    const Slot *slot = slotOf(handle);
    if (slot == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (((handle >> 16) & kGenerationMask) != slot->generation) {
        return nullptr;
    }
    return slot->recorder;
}

std::shared_ptr<StreamRecorder> RecordTable::remove(uint32_t handle) {
    auto *slot = const_cast<Slot *>(slotOf(handle));
    if (slot == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (((handle >> 16) & kGenerationMask) != slot->generation || !slot->recorder) {
        return nullptr;
    }
    // Generations run from 1 to 4095 and back to 1, since 4095 % 4095 + 1 is 1. Zero is never
    // used, and the removed handle stops matching at once.
    slot->generation = (slot->generation % kGenerationMask) + 1;
    return std::move(slot->recorder);
}

}  // namespace viz
