// SnapshotFromFile.h - an image written from a record file by the player,
// without any display object.
#pragma once

#include <cstdint>

#include "RYDisplay.h"

namespace ry {

// -1 for a null request or a path field without its terminating zero;
// otherwise the player's result. Coder 150, as the
// whole 32-bit value, selects the player's H.265 variant.
int32_t SnapshotFromFile(const SnapshotRequest *request);

}  // namespace ry
