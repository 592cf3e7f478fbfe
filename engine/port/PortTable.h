// PortTable.h - the handles of stream ports and record files' ports, of the
// kinds StreamPort and RecordFile (HandleTable.h has the layout and the
// locking).
#pragma once

#include "engine/base/HandleTable.h"

namespace viz {

class Port;

class PortTable : public HandleTable<Port, 1024> {  // RY_MAX_PORTS
public:
    static PortTable &instance();
    PortTable();
    ~PortTable();  // closes what the host left open
};

}  // namespace viz
