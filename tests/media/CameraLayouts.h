// CameraLayouts.h - a live stream's access units rewritten in the layouts
// cameras and MPEG-TS sources send (see Layout and MediaSpec).
#pragma once

#include <vector>

#include "TestMedia.h"

namespace rytest {

// The frames as the spec lays them out, numbered anew.
std::vector<MediaFrame> layOut(std::vector<MediaFrame> frames, const MediaSpec &spec);

}  // namespace rytest
