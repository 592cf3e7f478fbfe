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

// Keeps the C library's heap thresholds where they start (128 KiB). glibc
// raises its mmap threshold to the size of any mapped block freed (up to
// 32 MiB: one picture of a corrupt or 4K stream) and lets every arena keep
// twice that free at its top; with one arena per decoder thread that is
// hundreds of MB resident while little is in use, and malloc_trim leaves
// those tops alone. Left as it is when the host set any of these thresholds
// through the environment (which already stops the raising). Called once,
// when the engine starts; a no-op where the C library has no such
// thresholds.
void holdHeapThresholds();

}  // namespace viz
