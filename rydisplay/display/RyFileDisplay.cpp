#include "display/RyFileDisplay.h"

#include <cstring>

#include "VEDAVizozu.h"

namespace ry {

// No message bridge is registered: a record file's host gets no messages.
int32_t RyFileDisplay::Open(CodecContext *context) {
    // A path without its zero inside the context would be read past it.
    if (port_ != 0 || std::memchr(context->u.path, 0, sizeof context->u.path) == nullptr) {
        return -1;
    }
    uint32_t opened = 0;
    const int32_t result = RY_OpenRecFile(context->u.path, &opened);
    port_ = opened;
    return result;
}

int32_t RyFileDisplay::StartPlay(CodecContext *, const PlayRecord *record) {
    const uint32_t window = record != nullptr ? record->window : 0;
    return RY_Play2(port_, static_cast<intptr_t>(window), playMode());
}

int32_t RyFileDisplay::InputData(const FrameHeader *) { return -1; }

int32_t RyFileDisplay::GetVideoSize(int32_t *first, int32_t *second) {
    return RY_GetPictureSize(port_, first, second);
}

int32_t RyFileDisplay::StopPlay(CodecContext *, intptr_t) { return RY_Stop(port_); }

int32_t RyFileDisplay::Close() { return RY_CloseRecFile(port_.exchange(0)); }

}  // namespace ry
