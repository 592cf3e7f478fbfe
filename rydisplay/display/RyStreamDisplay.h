// RyStreamDisplay.h - the display of a live stream that the host feeds in
// frame by frame: it keeps the player stream in step with the frames'
// coder and frame rate and holds video frames back until a key frame when asked.
#pragma once

#include "display/DisplayInterface.h"

namespace ry {

class RyStreamDisplay final : public RYDisplay {
public:
    RyStreamDisplay() noexcept = default;

    int32_t Open(CodecContext *context) override;
    int32_t StartPlay(CodecContext *context, const PlayRecord *record) override;
    int32_t InputData(const FrameHeader *frame) override;
    int32_t GetVideoSize(int32_t *first, int32_t *second) override;
    int32_t StopPlay(CodecContext *context, intptr_t value) override;
    int32_t Close() override;

    // Opens the player stream again from `info` after a change of video coder.
    void Reopen(const MediaInfo *info);

private:
    // Follows a video frame's coder and frame rate in mediaInfo_.
    void followVideoFrame(const FrameHeader &frame);
};

}  // namespace ry
