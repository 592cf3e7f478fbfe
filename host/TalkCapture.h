// The library's talk capture (RyOpenTalk and the codec callback) for the
// tool's talk modes: each block reaches a handler on the capture's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "RYDisplay.h"

class TalkCapture {
public:
    using OnBlock = std::function<void(const uint8_t *data, size_t size)>;

    explicit TalkCapture(OnBlock onBlock) : onBlock_(std::move(onBlock)) {}
    ~TalkCapture() { Close(); }
    TalkCapture(const TalkCapture &) = delete;
    TalkCapture &operator=(const TalkCapture &) = delete;

    // Opens the capture with the audio coder (RY_AUDIO_CODER_...) at 8 kHz
    // mono; false when there is no capture device or the coder is refused.
    bool Open(int coder);
    // No block reaches the handler once this returns.
    void Close();

private:
    static void OnCodecFrame(const void *codecFrame, intptr_t user);

    OnBlock onBlock_;
    CodecContext context_{};
    bool open_ = false;
};
