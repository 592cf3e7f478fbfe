// X11 video output (to be written): no display is reachable yet.
#include "VEDAVizozuDefs.h"
#include "engine/output/VideoOutput.h"

namespace viz {

std::unique_ptr<VideoOutput> createX11Output(uint64_t, int32_t *status) {
    if (status != nullptr) {
        *status = RY_E_NO_DISPLAY;
    }
    return nullptr;
}

}  // namespace viz
