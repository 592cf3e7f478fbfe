#include "engine/port/PortTable.h"

#include "VEDAVizozuDefs.h"
#include "engine/port/Port.h"
#include "engine/port/Reaper.h"

namespace viz {

static_assert(PortTable::kSlots == RY_MAX_PORTS, "the documented limit is the table's size");

PortTable &PortTable::instance() {
    Reaper::instance();  // made first, so that it is destroyed after the table
    static PortTable table;
    return table;
}

PortTable::~PortTable() {
    for (const std::shared_ptr<Port> &port : removeAll()) {
        port->close();
    }
}

}  // namespace viz
