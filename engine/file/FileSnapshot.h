// FileSnapshot.h - one picture of a record file written as an image, on the
// caller's thread: the file is opened, decoded up to the picture and closed
// again within the call; no port is involved.
#pragma once

#include <cstdint>

namespace viz {

// The picture is the first whose timestamp (ms from the start, as a file
// port reports it) is at or after `offset`; `width` and `height` 0 keep the
// picture's size, one of them 0 follows the aspect ratio. `coder` 0 takes
// the file's coder, 96 or 150 must match it (and names a raw file's coder
// when its content is not recognised). Failures are logged under `caller`.
int32_t snapshotFromFile(const char *source, int32_t coder, const char *image, uint32_t offset,
                         uint32_t width, uint32_t height, const char *caller);

}  // namespace viz
