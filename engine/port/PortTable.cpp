#include "engine/port/PortTable.h"

#include "VEDAVizozuDefs.h"
#include "engine/memory/HeapTrim.h"
#include "engine/port/Port.h"
#include "engine/port/Reaper.h"

namespace viz {

static_assert(PortTable::kSlots == RY_MAX_PORTS, "the documented limit is the table's size");

PortTable &PortTable::instance() {
    Reaper::instance();  // made first, so that it is destroyed after the table
    static PortTable table;
    return table;
}

// The engine starts with its table: glibc's thresholds are held from then on.
PortTable::PortTable() : HandleTable({HandleKind::StreamPort, HandleKind::RecordFile}) {
    holdHeapThresholds();
}

PortTable::~PortTable() {
    for (const std::shared_ptr<Port> &port : removeAll()) {
        port->close();
    }
}

}  // namespace viz
