#include "engine/port/PortTable.h"

#include "VEDAVizozuDefs.h"
#include "engine/memory/HeapTrim.h"
#include "engine/port/Port.h"
#include "engine/port/Reaper.h"

namespace viz {
namespace {

static_assert(PortTable::kSlots == RY_MAX_PORTS, "the documented limit is the table's size");
static_assert(PortTable::kSlots <= 0x10000, "a slot number fits in 16 bits");

constexpr uint32_t kSlotMask = 0xffff;
constexpr uint32_t kGenerationMask = 0xfff;

uint32_t makeHandle(HandleKind kind, uint32_t generation, uint32_t slot) {
    return (static_cast<uint32_t>(kind) << 28) | ((generation & kGenerationMask) << 16) |
           (slot & kSlotMask);
}

}  // namespace

PortTable &PortTable::instance() {
    Reaper::instance();  // made first, so that it is destroyed after the table
    static PortTable table;
    return table;
}

PortTable::PortTable() { holdHeapThresholds(); }

PortTable::~PortTable() {
    for (Slot &slot : slots_) {
        std::shared_ptr<Port> port;
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            port = std::move(slot.port);
        }
        if (port) {
            port->close();
        }
    }
}

uint32_t PortTable::reserve(HandleKind kind) {
    std::lock_guard<std::mutex> allocation(allocation_);
    for (uint32_t n = 0; n < kSlots; ++n) {
        const uint32_t index = (next_ + n) % kSlots;
        Slot &slot = slots_[index];
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.reserved && !slot.port) {
            slot.reserved = true;
            slot.kind = kind;
            next_ = (index + 1) % kSlots;  // reuse a slot as late as possible
            return makeHandle(kind, slot.generation, index);
        }
    }
    return 0;
}

void PortTable::commit(uint32_t handle, std::shared_ptr<Port> port) {
    Slot *slot = slotOf(handle);
    if (slot == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->port = std::move(port);
    slot->reserved = false;
}

void PortTable::release(uint32_t handle) {
    Slot *slot = slotOf(handle);
    if (slot == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->reserved = false;
}

PortTable::Slot *PortTable::slotOf(uint32_t handle) {
    return const_cast<Slot *>(static_cast<const PortTable *>(this)->slotOf(handle));
}

const PortTable::Slot *PortTable::slotOf(uint32_t handle) const {
    const uint32_t index = handle & kSlotMask;
    const HandleKind kind = kindOf(handle);
    if ((kind != HandleKind::StreamPort && kind != HandleKind::RecordFile) || index >= kSlots) {
        return nullptr;
    }
    return &slots_[index];
}

std::shared_ptr<Port> PortTable::find(uint32_t handle) const {
    const Slot *slot = slotOf(handle);
    if (slot == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (((handle >> 16) & kGenerationMask) != slot->generation || slot->kind != kindOf(handle)) {
        return nullptr;
    }
    return slot->port;
}

std::shared_ptr<Port> PortTable::remove(uint32_t handle) {
    Slot *slot = slotOf(handle);
    if (slot == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (((handle >> 16) & kGenerationMask) != slot->generation || slot->kind != kindOf(handle) ||
        !slot->port) {
        return nullptr;
    }
    slot->generation = (slot->generation % kGenerationMask) + 1;  // 1 .. 4095
    return std::move(slot->port);
}

}  // namespace viz
