// AudioDecoder.h - one stream's audio frames, decoded with libavcodec and
// resampled with libswresample to the device stream's format
// (RY_SOUND_RATE, RY_SOUND_CHANNELS, signed 16-bit interleaved).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/AudioCoders.h"

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace viz {

class AudioDecoder {
public:
    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Decodes one frame of the coder and appends its sound, in device frames,
    // to `out`; `sourceMs` gets the frame's duration at its own rate.
    // RY_OK, RY_E_AUDIO_CORRUPT (nothing decoded), RY_E_DECODER, RY_E_NO_MEMORY.
    int32_t decode(const rycodec::AudioCoder &coder, const uint8_t *data, size_t length,
                   std::vector<int16_t> &out, double &sourceMs);

    // Forgets the coder's state (after a gap in the sound).
    void flush();

private:
    int32_t open(const rycodec::AudioCoder &coder);
    void close();
    int32_t receive(std::vector<int16_t> &out, double &sourceMs);
    int32_t convert(const AVFrame &frame, std::vector<int16_t> &out);

    const rycodec::AudioCoder *coder_ = nullptr;
    AVCodecContext *context_ = nullptr;
    AVCodecParserContext *parser_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    SwrContext *resampler_ = nullptr;
    int resamplerRate_ = 0;
    int resamplerFormat_ = -1;
    int resamplerChannels_ = 0;
};

}  // namespace viz
