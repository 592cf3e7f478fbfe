// PortView.h - the fisheye and shape calls on a port's shared state, for
// every kind of port that presents through a PresentWorker. Each changes the
// state under the port's lock and has the last picture shown again, so a
// change shows at once, also while paused.
#pragma once

#include <cstdint>

#include "engine/port/PortState.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {

int32_t setWindowMode(PortState &state, intptr_t mode);
int32_t setLookAt(PortState &state, intptr_t value, const float *five);
int32_t paintShape(PortState &state, intptr_t record, intptr_t id);
int32_t paintClean(PortState &state);

// What a snapshot of `picture` writes under `settings`: the picture itself,
// or a new dewarped frame (RY_FISHEYE_SNAPSHOT_VIEW), which the caller frees.
// Null when the dewarped picture cannot be made.
AVFrame *snapshotPicture(const FisheyeSettings &settings, AVFrame *picture);

}  // namespace viz
