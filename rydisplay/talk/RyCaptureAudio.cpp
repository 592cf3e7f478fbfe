#include "talk/RyCaptureAudio.h"

#include <cstddef>
#include <cstring>

#include "VEDAVizozu.h"

namespace ry {
namespace {

CaptureParams captureParamsOf(const TalkParams &talk) noexcept {
    CaptureParams capture{};
    capture.word0 = talk.word0;
    capture.word4 = talk.word4;
    capture.word8 = talk.word8;
    capture.field12 = talk.field12;
    capture.field14 = talk.field14;
    capture.word16 = talk.word16;
    return capture;
}

}  // namespace

RyCaptureAudio::~RyCaptureAudio() { CloseCapture(); }

int32_t RyCaptureAudio::OpenCapture(const TalkParams &params) {
    const CaptureParams capture = captureParamsOf(params);
    const int32_t result = RY_OpenCaptureSound2(&captureHandle, &capture);
    // A handle written in spite of a failure is connected and started too, so
    // the destructor's stop and close match what the player holds.
    if (captureHandle != 0) {
        (void)RY_SetAVDataCallBack(captureHandle, &RyCaptureAudio::OnCaptureData, this);
        (void)RY_StartCaptureSound(captureHandle);
    }
    return result;
}

void RyCaptureAudio::CloseCapture() {
    if (captureHandle == 0) {
        return;
    }
    (void)RY_StopCaptureSound(captureHandle);
    (void)RY_CloseCaptureSound(captureHandle);
    captureHandle = 0;
}

void RyCaptureAudio::OnCaptureData(intptr_t, const void *block, int32_t length, intptr_t,
                                   void *user) {
    if (user == nullptr) {
        return;
    }
    auto *self = static_cast<RyCaptureAudio *>(user);
    const BridgeScope<RyCaptureAudio> scope(self);  // first in, last out
    // One read: the host may store a new pair while blocks arrive.
    const auto codec = self->codecCallback();
    if (codec.callback == nullptr) {
        return;
    }
    CodecFrame frame{};
    // `data` is not pointer-aligned in the 60-byte record.
    std::memcpy(reinterpret_cast<unsigned char *>(&frame) + offsetof(CodecFrame, data), &block,
                sizeof block);
    frame.dataLength = length;
    codec.callback(&frame, codec.user);
}

}  // namespace ry
