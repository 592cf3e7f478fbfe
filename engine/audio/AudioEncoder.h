// AudioEncoder.h - captured blocks (signed 16-bit interleaved) encoded with
// libavcodec into the capture's coder; AAC packets get their ADTS header
// from libavformat's ADTS muxer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AdtsMuxer.h"
#include "engine/audio/CaptureFormat.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace viz {

class AudioEncoder {
public:
    AudioEncoder() = default;
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder &) = delete;
    AudioEncoder &operator=(const AudioEncoder &) = delete;

    // RY_OK or RY_E_AUDIO_ENCODER.
    int32_t open(const CaptureFormat &format);

    // Encodes one block of format.blockFrames samples per channel into
    // `block`, replacing its content. PCM is copied as it is. An AAC encoder
    // hands out its frames one frame late (its lookahead): false while it
    // has none to give. `position` gets the index, in samples since the
    // first block, of the block's first sample.
    bool encode(const int16_t *samples, std::vector<uint8_t> &block, int64_t &position);

private:
    CaptureFormat format_;
    AVCodecContext *context_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::unique_ptr<AdtsMuxer> adts_;  // AAC only
    int64_t nextPosition_ = 0;
};

}  // namespace viz
