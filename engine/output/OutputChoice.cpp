/*
 * Picks the output driver; for window 0, *status is left unwritten.
 */
#include "engine/output/VideoOutput.h"

namespace viz {

std::unique_ptr<VideoOutput> createOutput(uint64_t window, int32_t *status) {
    if (window == 0) {
        return createNullOutput();
    }
    return createWindowOutput(window, status);
}

}  // namespace viz
