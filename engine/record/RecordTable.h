// RecordTable.h - the handles of stream recorders: the layout of the port
// handles (PortTable.h) with their own kind, HandleKind::StreamRecord, so
// that a port handle, a stale or a made-up one finds nothing here, and a
// record handle finds nothing among the ports.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/record/StreamRecorder.h"

namespace viz {

class RecordTable {
public:
    static constexpr uint32_t kSlots = 1024;

    static RecordTable &instance();
    RecordTable() = default;
    ~RecordTable();  // finishes what the host left open
    RecordTable(const RecordTable &) = delete;
    RecordTable &operator=(const RecordTable &) = delete;

    // The new handle, 0 when every slot is taken.
    uint32_t add(std::shared_ptr<StreamRecorder> recorder);
    std::shared_ptr<StreamRecorder> find(uint32_t handle) const;
    std::shared_ptr<StreamRecorder> remove(uint32_t handle);

private:
    struct Slot {
        mutable std::mutex mutex;
        uint32_t generation = 1;
        std::shared_ptr<StreamRecorder> recorder;
    };
    const Slot *slotOf(uint32_t handle) const;

    std::mutex allocation_;
    uint32_t next_ = 0;
    std::array<Slot, kSlots> slots_;
};

}  // namespace viz
