// HeapTrim.h - gives memory the C library's heap keeps back to the system.
// A port whose decoder fell behind (a wall of ports opening at once, a
// stall) queues its frames; once the backlog is decoded the freed copies
// stay with the heap, which hands back only what lies at its top (about
// 10 MB a port after 40 ports of 1080p open together). A trim returns the
// freed pages wherever they lie.
#pragma once

#include <cstddef>

namespace viz {

// Queued bytes past which a drained backlog is trimmed after.
constexpr size_t kTrimBacklogBytes = 4u << 20;

// Returns freed heap memory to the system; at most once a second for the
// whole engine, since a trim walks every arena. A no-op where the C library
// cannot do it.
void trimHeapAfterBacklog();

}  // namespace viz
