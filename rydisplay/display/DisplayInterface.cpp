#include "display/DisplayInterface.h"

#include <cstdio>

namespace ry {

RYDisplay::RYDisplay() noexcept : RYBaseDisplay(ObjectKind::Display) {}

RYDisplay::~RYDisplay() { std::fputs("RYDisplay::~RYDisplay()\n", stdout); }

int32_t RYDisplay::playMode() const noexcept {
    // One read: RySetDisplayMode may store another value meanwhile.
    // RY_DISPLAY_STRETCH rides along with a mode of 0 to 2.
    const int32_t stored = displayMode_.load(std::memory_order_relaxed);
    const int32_t mode = stored & ~RY_DISPLAY_STRETCH;
    return mode >= 0 && mode <= 2 ? stored : 0;
}

// The defaults: a display kind that has no such operation answers -1 and
// touches nothing.
int32_t RYDisplay::Open(CodecContext *) { return -1; }
int32_t RYDisplay::StartPlay(CodecContext *, const PlayRecord *) { return -1; }
int32_t RYDisplay::InputData(const FrameHeader *) { return -1; }
int32_t RYDisplay::StopPlay(CodecContext *, intptr_t) { return -1; }
int32_t RYDisplay::Close() { return -1; }
int32_t RYDisplay::AddFisheyeWindow(intptr_t) { return -1; }
int32_t RYDisplay::RemoveFisheyeWindow(intptr_t) { return -1; }
int32_t RYDisplay::SetViewport(intptr_t, intptr_t) { return -1; }

}  // namespace ry
