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

// Holds the C library's heap thresholds where decoders take them anyway.
// glibc raises its mmap threshold to the size of any mapped block freed (up
// to 32 MiB: one picture of a corrupt or 4K stream) and its trim threshold
// to twice that, and each arena (one per decoder thread) may then keep that
// much free at its top, which malloc_trim leaves alone: hundreds of MB
// resident while little is in use. Fixed at 1 MiB and 2 MiB, where the
// decoder contexts of about 750 KB that every decoder open allocates raise
// them early in a run, they climb no further; lower, each open maps and
// zeroes those contexts afresh, which cost a soak of 8 ports a third of its
// frames. Left as it is when the host set any of these thresholds through
// the environment (which already stops the raising). Called once, when the
// engine starts; a no-op where the C library has no such thresholds.
void holdHeapThresholds();

}  // namespace viz
