/*
 * Runs the library's talk capture and turns its C callback into a call of the handler, with the
 * object's own address passed as the callback's user value.
 */
#include "TalkCapture.h"

#include <cstring>

bool TalkCapture::Open(int coder) {
    // Closing first makes a second Open restart the capture instead of overwriting a context still
    // in use.
    Close();
    TalkParams params{};
    params.word4 = static_cast<uint32_t>(coder);
    if (RyOpenTalk(&context_, &params) != 1)
        return false;
    open_ = true;
    RySetCodecCallback(&context_, 0, 0, 0, &TalkCapture::OnCodecFrame,
                       reinterpret_cast<intptr_t>(this));
    return true;
}

void TalkCapture::Close() {
    if (!open_)
        return;
    RyCloseTalk(&context_);
    open_ = false;
}

void TalkCapture::OnCodecFrame(const void *codecFrame, intptr_t user) {
    auto *capture = reinterpret_cast<TalkCapture *>(user);
    CodecFrame frame;
    std::memcpy(&frame, codecFrame, sizeof frame);
    const void *data = nullptr;  // bytes 28 on, not pointer-aligned
    std::memcpy(&data, static_cast<const uint8_t *>(codecFrame) + offsetof(CodecFrame, data),
                sizeof data);
    // Empty blocks end here, so the handler gets at least one byte.
    if (!data || frame.dataLength <= 0)
        return;
    capture->onBlock_(static_cast<const uint8_t *>(data), static_cast<size_t>(frame.dataLength));
}
