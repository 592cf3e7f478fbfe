// RyFileDisplay.h - the display of a record file, which the player reads
// and plays on its own; it takes no frames from the host.
#pragma once

#include "display/DisplayInterface.h"

namespace ry {

class RyFileDisplay final : public RYDisplay {
public:
    RyFileDisplay() noexcept = default;

    int32_t Open(CodecContext *context) override;
    int32_t StartPlay(CodecContext *context, const PlayRecord *record) override;
    int32_t InputData(const FrameHeader *frame) override;
    int32_t GetVideoSize(int32_t *first, int32_t *second) override;
    int32_t StopPlay(CodecContext *context, intptr_t value) override;
    int32_t Close() override;
};

}  // namespace ry
