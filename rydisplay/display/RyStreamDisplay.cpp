#include "display/RyStreamDisplay.h"

#include <atomic>
#include <cstdlib>

#include "VEDAVizozu.h"
#include "display/StreamRecords.h"

namespace ry {
namespace {

// The player's answer to a frame it could not decode: wait for a key frame.
constexpr int32_t kDecodeLost = -8;

// The fields a frame reads and a coder change writes. Hosts make the calls on
// one context one at a time; one that feeds from two threads anyway gets
// wrong pictures, never a torn value: these are plain moves on x86-64.
template <class T>
T loadField(const T &field) noexcept {
    return std::atomic_ref<T>(const_cast<T &>(field)).load(std::memory_order_relaxed);
}

template <class T>
void storeField(T &field, T value) noexcept {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace

int32_t RyStreamDisplay::Open(CodecContext *context) {
    mediaInfo_ = liveOpenInfo(context->u.stream);
    if (port_ != 0) {
        return -1;
    }
    uint32_t opened = 0;
    const int32_t result = RY_OpenStream(&mediaInfo_, &opened);
    port_ = opened;
    // Only a stream that opened gets the bridge: a failed open destroys the
    // display at once, and the player must never call into freed memory.
    if (result >= 0) {
        RY_SetMSGCallBack(opened, &RYDisplay::OnPlayerMessage, bridgeUser());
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
    if (frame.coder != loadField(mediaInfo_.videoCoder)) {
        storeField<uint16_t>(mediaInfo_.videoCoder, frame.coder);
        if (frame.frameRate != 0) {
            storeField(mediaInfo_.frameRate, frame.frameRate);
        }
        if (frame.width != 0 && frame.height != 0) {
            storeField(mediaInfo_.width, frame.width);
            storeField(mediaInfo_.height, frame.height);
        }
        Reopen(&mediaInfo_);
        return;
    }
    const int32_t change = static_cast<int32_t>(frame.frameRate) -
                           static_cast<int32_t>(loadField(mediaInfo_.frameRate));
    if (std::abs(change) > 1) {
        const MediaInfo update = frameRateUpdateInfo(frame.frameRate);
        storeField(mediaInfo_.frameRate, frame.frameRate);
        RY_SetStreamInfo(port_, &update);
    }
}

int32_t RyStreamDisplay::InputData(const FrameHeader *frame) {
    if (frame == nullptr) {
        return -1;
    }
    // The common frame keeps coder and rate: test that here, without a call.
    if (isVideoFrame(frame->frameKind) && (frame->coder != loadField(mediaInfo_.videoCoder) ||
                                           frame->frameRate != loadField(mediaInfo_.frameRate))) {
        followVideoFrame(*frame);
    }
    const bool keyFrame = passesKeyFrameTest(loadField(mediaInfo_.videoCoder), *frame);
    // Audio frames need no key frame: they neither wait nor end the wait.
    if (loadField(waitKeyFrame_) != 0 && isVideoFrame(frame->frameKind)) {
        if (!keyFrame) {
            return -1;
        }
        storeField<uint8_t>(waitKeyFrame_, 0);
    }
    const MediaInfo info = liveFrameInfo(*frame, mediaInfo_.audioCoder, keyFrame);
    const int32_t result = RY_InputData(port_, frame->data, frame->dataLength, &info);
    if (result == kDecodeLost) {
        storeField<uint8_t>(waitKeyFrame_, 1);
    }
    return result;
}

void RyStreamDisplay::Reopen(const MediaInfo *info) {
    // Every handle is taken and stored with one atomic exchange, so that two
    // reopens at once (a host feeding from two threads) close every stream
    // they replace and lose none.
    const uint32_t old = port_.exchange(0);
    RY_Stop(old);
    RY_CloseStream(old);
    const MediaInfo opening{loadField(info->videoCoder),
                            info->audioCoder,
                            loadField(info->frameRate),
                            info->reserved6,
                            loadField(info->width),
                            loadField(info->height),
                            info->frameType,
                            info->keyFrame,
                            info->MediaType,
                            info->flagValue,
                            info->wordA,
                            info->wordB};
    uint32_t opened = 0;
    // A handle the player wrote in spite of failing is kept, for Close.
    if (RY_OpenStream(&opening, &opened) >= 0) {
        RY_SetMSGCallBack(opened, &RYDisplay::OnPlayerMessage, bridgeUser());
        RY_Play2(opened, static_cast<intptr_t>(playRecord_.window), playMode());
        if (position_.load().callback != nullptr) {
            RY_SetDecodeCallBack(opened, &RYDisplay::OnPlayerDecode, bridgeUser());
        }
        // Without this the host's drawing would stop silently after a coder change.
        if (draw_.load().callback != nullptr) {
            RY_SetDrawCallBack(opened, &RYDisplay::OnPlayerDraw, bridgeUser());
        }
    }
    const uint32_t raced = port_.exchange(opened);
    if (raced != 0) {  // another thread's reopen stored its stream meanwhile
        RY_Stop(raced);
        RY_CloseStream(raced);
    }
}

int32_t RyStreamDisplay::GetVideoSize(int32_t *first, int32_t *second) {
    return RY_GetPictureSize(port_, first, second);
}

int32_t RyStreamDisplay::StopPlay(CodecContext *, intptr_t) { return RY_Stop(port_); }

int32_t RyStreamDisplay::Close() { return RY_CloseStream(port_.exchange(0)); }

}  // namespace ry
