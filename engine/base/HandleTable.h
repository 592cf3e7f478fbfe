// HandleTable.h - the engine's handles. A handle is 32 bits and never a
// pointer: bits 28-31 the kind, 16-27 the generation of its slot, 0-15 the
// slot. A closed handle's slot gets a new generation, so a stale handle, a
// made-up one or one of another kind finds nothing and the call answers
// RY_E_BAD_HANDLE. Ports, record files, stream recorders and talk captures
// each keep their objects in a table of this kind.
//
// Locking: a fixed table of slots, each with its own small mutex held only
// to copy the slot's shared pointer. Calls on different objects touch
// different slot mutexes, so frames fed to many ports from many threads
// never wait on one another. Opening also takes the table's mutex to pick a
// free slot; it is not on the frame path.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace viz {

enum class HandleKind : uint32_t {
    StreamPort = 1,
    RecordFile = 2,
    StreamRecord = 3,
    SoundCapture = 4,
};

inline HandleKind kindOf(uint32_t handle) { return static_cast<HandleKind>(handle >> 28); }

template <class Object, uint32_t Slots>
class HandleTable {
    static_assert(Slots > 0 && Slots <= 0x10000, "a slot number fits in 16 bits");

public:
    static constexpr uint32_t kSlots = Slots;

    // A table for handles of the given kinds; any other kind finds nothing.
    explicit HandleTable(std::initializer_list<HandleKind> kinds) {
        for (HandleKind kind : kinds) {
            kinds_ |= 1u << static_cast<uint32_t>(kind);
        }
    }
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    // Reserves a free slot and returns the handle of `kind` it will carry,
    // 0 when none is free; commit() stores the object, release() gives the
    // slot back. Until commit() the handle finds nothing.
    uint32_t reserve(HandleKind kind) {
        std::lock_guard<std::mutex> allocation(allocation_);
        for (uint32_t n = 0; n < kSlots; ++n) {
            const uint32_t index = (next_ + n) % kSlots;
            Slot &slot = slots_[index];
            std::lock_guard<std::mutex> lock(slot.mutex);
            if (!slot.reserved && !slot.object) {
                slot.reserved = true;
                slot.kind = kind;
                next_ = (index + 1) % kSlots;  // reuse a slot as late as possible
                return (static_cast<uint32_t>(kind) << 28) |
                       ((slot.generation & kGenerationMask) << 16) | index;
            }
        }
        return 0;
    }

    void commit(uint32_t handle, std::shared_ptr<Object> object) {
        if (Slot *slot = slotOf(handle)) {
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->object = std::move(object);
            slot->reserved = false;
        }
    }

    void release(uint32_t handle) {
        if (Slot *slot = slotOf(handle)) {
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->reserved = false;
        }
    }

    // Stores `object` under a new handle of `kind`; 0 when the table is full.
    uint32_t add(HandleKind kind, std::shared_ptr<Object> object) {
        const uint32_t handle = reserve(kind);
        if (handle != 0) {
            commit(handle, std::move(object));
        }
        return handle;
    }

    // The object of a current handle, or null.
    std::shared_ptr<Object> find(uint32_t handle) const {
        const Slot *slot = slotOf(handle);
        if (slot == nullptr) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(slot->mutex);
        return current(*slot, handle) ? slot->object : nullptr;
    }

    // Takes the object out of the table; later lookups of the handle fail.
    std::shared_ptr<Object> remove(uint32_t handle) {
        Slot *slot = slotOf(handle);
        if (slot == nullptr) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(slot->mutex);
        if (!current(*slot, handle) || !slot->object) {
            return nullptr;
        }
        slot->generation = (slot->generation % kGenerationMask) + 1;  // 1 .. 4095
        return std::move(slot->object);
    }

    // Takes every object out, for a table that closes what was left open.
    std::vector<std::shared_ptr<Object>> removeAll() {
        std::vector<std::shared_ptr<Object>> objects;
        for (Slot &slot : slots_) {
            std::lock_guard<std::mutex> lock(slot.mutex);
            if (slot.object) {
                slot.generation = (slot.generation % kGenerationMask) + 1;
                objects.push_back(std::move(slot.object));
            }
        }
        return objects;
    }

private:
    static constexpr uint32_t kSlotMask = 0xffff;
    static constexpr uint32_t kGenerationMask = 0xfff;

    struct Slot {
        mutable std::mutex mutex;
        uint32_t generation = 1;  // 12 bits, never 0
        bool reserved = false;
        HandleKind kind = HandleKind::StreamPort;
        std::shared_ptr<Object> object;
    };

    static bool current(const Slot &slot, uint32_t handle) {
        return ((handle >> 16) & kGenerationMask) == slot.generation && slot.kind == kindOf(handle);
    }

    const Slot *slotOf(uint32_t handle) const {
        const uint32_t index = handle & kSlotMask;
        if ((kinds_ & (1u << static_cast<uint32_t>(kindOf(handle)))) == 0 || index >= kSlots) {
            return nullptr;
        }
        return &slots_[index];
    }
    Slot *slotOf(uint32_t handle) {
        return const_cast<Slot *>(static_cast<const HandleTable *>(this)->slotOf(handle));
    }

    uint32_t kinds_ = 0;  // bit per kind
    std::mutex allocation_;
    uint32_t next_ = 0;  // where the search for a free slot starts
    std::array<Slot, kSlots> slots_;
};

}  // namespace viz
