// PortTable.h - the engine's handles. A handle is 32 bits and never a
// pointer: bits 28-31 the kind, 16-27 the generation of its slot, 0-15 the
// slot. A closed handle's slot gets a new generation, so a stale handle, a
// made-up one or one of another kind finds nothing and the call answers
// RY_E_BAD_HANDLE.
//
// Locking: a fixed table of slots, each with its own small mutex held only
// to copy the slot's shared pointer. Calls on different ports touch
// different slot mutexes and then only their own port's lock, so frames fed
// to many ports from many threads never wait on one another. Opening also
// takes the table's mutex to pick a free slot; it is not on the frame path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace viz {

class Port;

enum class HandleKind : uint32_t {
    StreamPort = 1,
    RecordFile = 2,
    StreamRecord = 3,
    SoundCapture = 4,
};

class PortTable {
public:
    static constexpr uint32_t kSlots = 1024;  // RY_MAX_PORTS

    static PortTable &instance();
    PortTable();
    ~PortTable();  // closes what the host left open
    PortTable(const PortTable &) = delete;
    PortTable &operator=(const PortTable &) = delete;

    // Reserves a free slot and returns the handle of the kind it will carry
    // (a stream port or a record file's port), 0 when none is free; commit()
    // stores the port, release() gives the slot back.
    uint32_t reserve(HandleKind kind = HandleKind::StreamPort);
    void commit(uint32_t handle, std::shared_ptr<Port> port);
    void release(uint32_t handle);

    // The port of a stream port or record file handle, or null.
    std::shared_ptr<Port> find(uint32_t handle) const;

    // Takes the port out of the table; later lookups of the handle fail.
    std::shared_ptr<Port> remove(uint32_t handle);

    static HandleKind kindOf(uint32_t handle) { return static_cast<HandleKind>(handle >> 28); }

private:
    struct Slot {
        mutable std::mutex mutex;
        uint32_t generation = 1;  // 12 bits, never 0
        bool reserved = false;
        HandleKind kind = HandleKind::StreamPort;
        std::shared_ptr<Port> port;
    };

    Slot *slotOf(uint32_t handle);
    const Slot *slotOf(uint32_t handle) const;

    std::mutex allocation_;
    uint32_t next_ = 0;  // where the search for a free slot starts
    std::array<Slot, kSlots> slots_;
};

}  // namespace viz
