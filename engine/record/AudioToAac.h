// AudioToAac.h - the record's transcoder for audio a container cannot hold
// as it is: decodes G.711, G.726 or PCM (8 kHz mono) and encodes AAC with
// FFmpeg's encoder. Timestamps in samples at 8 kHz.
#pragma once

#include <cstdint>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace viz {

class AudioToAac {
public:
    static constexpr int kRate = 8000;

    AudioToAac() = default;
    ~AudioToAac();
    AudioToAac(const AudioToAac &) = delete;
    AudioToAac &operator=(const AudioToAac &) = delete;

    // False when a codec cannot be opened. `globalHeader`: the container
    // wants the AudioSpecificConfig in its header, not ADTS in band.
    bool open(AVCodecID source, bool globalHeader);
    const AVCodecContext *encoder() const { return encoder_; }

    using Sink = std::function<bool(AVPacket *)>;
    // Decodes one frame that starts at `timeMs` and hands each AAC packet
    // made (pts in 1/kRate) to `sink`; false on undecodable data or when the
    // sink fails.
    bool feed(const uint8_t *data, int size, int64_t timeMs, const Sink &sink);
    // Encodes what is left and ends the encoder.
    bool drain(const Sink &sink);
    // The time (1/kRate) of the first sample fed: packets before it hold
    // the encoder's priming. The time just after the last sample fed:
    // packets past it hold only the silence that filled the last frame.
    int64_t begin() const { return begin_; }
    int64_t end() const { return end_; }

private:
    bool encodeAvailable(bool last, const Sink &sink);

    AVCodecContext *decoder_ = nullptr;
    AVCodecContext *encoder_ = nullptr;
    SwrContext *resampler_ = nullptr;
    AVAudioFifo *fifo_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *decoded_ = nullptr;
    AVFrame *frame_ = nullptr;
    int64_t fifoStart_ = 0;  // pts of the first sample in the fifo
    int64_t begin_ = 0;
    int64_t end_ = 0;
    bool timed_ = false;
};

}  // namespace viz
