// RecordTable.h - the handles of stream recorders, of their own kind,
// HandleKind::StreamRecord, so that a port handle, a stale or a made-up one
// finds nothing here, and a record handle finds nothing among the ports.
#pragma once

#include "engine/base/HandleTable.h"
#include "engine/record/StreamRecorder.h"

namespace viz {

class RecordTable : public HandleTable<StreamRecorder, 1024> {
public:
    static RecordTable &instance();
    RecordTable() : HandleTable({HandleKind::StreamRecord}) {}
    ~RecordTable();  // finishes what the host left open

    // The new handle, 0 when every slot is taken.
    uint32_t add(std::shared_ptr<StreamRecorder> recorder) {
        return HandleTable::add(HandleKind::StreamRecord, std::move(recorder));
    }
};

}  // namespace viz
