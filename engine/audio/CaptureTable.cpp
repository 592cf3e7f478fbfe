#include "engine/audio/CaptureTable.h"

#include "RYDisplay.h"

#include "engine/audio/SoundCapture.h"

namespace viz {

static_assert(CaptureTable::kSlots == RY_MAX_CAPTURES, "the documented limit is the table's size");

CaptureTable &CaptureTable::instance() {
    // Never destroyed: captures a host left open end with the process.
    static CaptureTable *table = new CaptureTable;
    return *table;
}

}  // namespace viz
