// The heap on Windows: blocks from 512 KiB (1 MiB at 64 bits) on are
// mappings of their own, given back when freed, and the heap decommits the
// free pages it holds beyond its own threshold. There is no threshold that
// grows and nothing to trim after a backlog.
#include "engine/memory/HeapTrim.h"

namespace viz {

void trimHeapAfterBacklog() {}

void holdHeapThresholds() {}

}  // namespace viz
