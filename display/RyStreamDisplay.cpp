#include "display/RyStreamDisplay.h"

#include <cstdlib>

#include "VEDAVizozu.h"
#include "display/StreamRecords.h"

namespace ry {
namespace {

// The player's answer to a frame it could not decode: wait for a key frame.
constexpr int32_t kDecodeLost = -8;

}  // namespace

int32_t RyStreamDisplay::Open(CodecContext *context) {
    mediaInfo_ = liveOpenInfo(context->u.stream);
    if (port_ != 0) {
        return -1;
    }
    const int32_t result = RY_OpenStream(&mediaInfo_, &port_);
    // Only a stream that opened gets the bridge: a failed open destroys the
    // display at once, and the player must never call into freed memory.
    if (result >= 0) {
        RY_SetMSGCallBack(port_, &RYDisplay::OnPlayerMessage, bridgeUser());
    }
    return result;
}

int32_t RyStreamDisplay::StartPlay(CodecContext *, const PlayRecord *record) {
    if (record != nullptr) {
        playRecord_ = *record;
    }
    const uint32_t window = record != nullptr ? record->window : 0;
    return RY_Play2(port_, static_cast<intptr_t>(window), playMode());
}

void RyStreamDisplay::followVideoFrame(const FrameHeader &frame) {
    if (frame.coder != mediaInfo_.videoCoder) {
        mediaInfo_.videoCoder = frame.coder;
        if (frame.frameRate != 0) {
            mediaInfo_.frameRate = frame.frameRate;
        }
        if (frame.width != 0 && frame.height != 0) {
            mediaInfo_.width = frame.width;
            mediaInfo_.height = frame.height;
        }
        Reopen(&mediaInfo_);
        return;
    }
    const int32_t change = static_cast<int32_t>(frame.frameRate) - static_cast<int32_t>(mediaInfo_.frameRate);
    if (std::abs(change) > 1) {
        const MediaInfo update = frameRateUpdateInfo(frame.frameRate);
        mediaInfo_.frameRate = frame.frameRate;
        RY_SetStreamInfo(port_, &update);
    }
}

int32_t RyStreamDisplay::InputData(const FrameHeader *frame) {
    if (frame == nullptr) {
        return -1;
    }
    // The common frame keeps coder and rate: test that here, without a call.
    if (isVideoFrame(frame->frameKind) &&
        (frame->coder != mediaInfo_.videoCoder || frame->frameRate != mediaInfo_.frameRate)) {
        followVideoFrame(*frame);
    }
    const bool keyFrame = passesKeyFrameTest(mediaInfo_.videoCoder, *frame);
    // Audio frames need no key frame: they neither wait nor end the wait.
    if (waitKeyFrame_ != 0 && isVideoFrame(frame->frameKind)) {
        if (!keyFrame) {
            return -1;
        }
        waitKeyFrame_ = 0;
    }
    const MediaInfo info = liveFrameInfo(*frame, mediaInfo_.audioCoder, keyFrame);
    const int32_t result = RY_InputData(port_, frame->data, frame->dataLength, &info);
    if (result == kDecodeLost) {
        waitKeyFrame_ = 1;
    }
    return result;
}

void RyStreamDisplay::Reopen(const MediaInfo *info) {
    RY_Stop(port_);
    Close();
    if (RY_OpenStream(info, &port_) < 0) {
        return;
    }
    RY_SetMSGCallBack(port_, &RYDisplay::OnPlayerMessage, bridgeUser());
    RY_Play2(port_, static_cast<intptr_t>(playRecord_.window), playMode());
    if (position_.load().callback != nullptr) {
        RY_SetDecodeCallBack(port_, &RYDisplay::OnPlayerDecode, bridgeUser());
    }
    // Without this the host's drawing would stop silently after a coder change.
    if (draw_.load().callback != nullptr) {
        RY_SetDrawCallBack(port_, &RYDisplay::OnPlayerDraw, bridgeUser());
    }
}

int32_t RyStreamDisplay::GetVideoSize(int32_t *first, int32_t *second) {
    return RY_GetPictureSize(port_, first, second);
}

int32_t RyStreamDisplay::StopPlay(CodecContext *, intptr_t) { return RY_Stop(port_); }

int32_t RyStreamDisplay::Close() {
    const int32_t result = RY_CloseStream(port_);
    port_ = 0;
    return result;
}

}  // namespace ry
