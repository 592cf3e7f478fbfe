#include "engine/audio/AudioEncoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace viz {
namespace {

constexpr int kMuxBufferBytes = 4096;

}  // namespace

AudioEncoder::~AudioEncoder() {
    if (adts_ != nullptr) {
        if (adts_->pb != nullptr) {
            av_freep(&adts_->pb->buffer);
            avio_context_free(&adts_->pb);
        }
        avformat_free_context(adts_);
    }
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

int32_t AudioEncoder::open(const CaptureFormat &format) {
    format_ = format;
    if (format.coder->number == RY_AUDIO_CODER_PCM) {
        return RY_OK;
    }
    const AVCodec *codec = avcodec_find_encoder(format.coder->codec);
    if (codec == nullptr) {
        return RY_E_AUDIO_ENCODER;
    }
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        return RY_E_AUDIO_ENCODER;
    }
    const bool aac = format.coder->number == RY_AUDIO_CODER_AAC;
    context_->sample_rate = format.rate;
    av_channel_layout_default(&context_->ch_layout, format.channels);
    // The native AAC encoder takes planar float; libswresample is not needed
    // for that, the conversion below is a scale.
    context_->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    context_->bit_rate = aac ? format.aacBitRate : 32000;  // G.726: 4 bits at 8 kHz
    context_->time_base = AVRational{1, format.rate};
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        return RY_E_AUDIO_ENCODER;
    }
    frame_->format = context_->sample_fmt;
    frame_->sample_rate = format.rate;
    frame_->nb_samples = format.blockFrames;
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 ||
        av_frame_get_buffer(frame_, 0) < 0) {
        return RY_E_AUDIO_ENCODER;
    }
    if (!aac) {
        return RY_OK;
    }
    if (avformat_alloc_output_context2(&adts_, nullptr, "adts", nullptr) < 0) {
        return RY_E_AUDIO_ENCODER;
    }
    AVStream *stream = avformat_new_stream(adts_, nullptr);
    auto *buffer = static_cast<uint8_t *>(av_malloc(kMuxBufferBytes));
    if (stream == nullptr || buffer == nullptr ||
        avcodec_parameters_from_context(stream->codecpar, context_) < 0) {
        av_free(buffer);
        return RY_E_AUDIO_ENCODER;
    }
    stream->time_base = context_->time_base;
    adts_->pb = avio_alloc_context(buffer, kMuxBufferBytes, 1, this, nullptr, &AudioEncoder::collect,
                                   nullptr);
    if (adts_->pb == nullptr) {
        av_free(buffer);
        return RY_E_AUDIO_ENCODER;
    }
    std::vector<uint8_t> header;
    muxed_ = &header;
    const bool written = avformat_write_header(adts_, nullptr) >= 0;
    avio_flush(adts_->pb);
    muxed_ = nullptr;
    return written ? RY_OK : RY_E_AUDIO_ENCODER;
}

int AudioEncoder::collect(void *opaque, uint8_t *data, int size) {
    auto *self = static_cast<AudioEncoder *>(opaque);
    if (self->muxed_ != nullptr) {
        self->muxed_->insert(self->muxed_->end(), data, data + size);
    }
    return size;
}

bool AudioEncoder::muxAdts(std::vector<uint8_t> &block) {
    block.clear();
    muxed_ = &block;
    const bool written = av_write_frame(adts_, packet_) >= 0;
    avio_flush(adts_->pb);
    muxed_ = nullptr;
    return written && !block.empty();
}

bool AudioEncoder::encode(const int16_t *samples, std::vector<uint8_t> &block, int64_t &position) {
    const size_t count = static_cast<size_t>(format_.blockFrames) * static_cast<size_t>(format_.channels);
    position = nextPosition_;
    nextPosition_ += format_.blockFrames;
    if (context_ == nullptr) {
        // PCM: the samples as they are (little-endian on this platform).
        block.resize(count * sizeof(int16_t));
        std::memcpy(block.data(), samples, block.size());
        return true;
    }
    if (av_frame_make_writable(frame_) < 0) {
        return false;
    }
    if (context_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        for (int c = 0; c < format_.channels; ++c) {
            auto *plane = reinterpret_cast<float *>(frame_->extended_data[c]);
            for (int i = 0; i < format_.blockFrames; ++i) {
                plane[i] = samples[static_cast<size_t>(i * format_.channels + c)] / 32768.0f;
            }
        }
    } else {
        std::memcpy(frame_->data[0], samples, count * sizeof(int16_t));
    }
    frame_->pts = position;
    if (avcodec_send_frame(context_, frame_) < 0) {
        return false;
    }
    if (avcodec_receive_packet(context_, packet_) < 0) {
        return false;
    }
    // The AAC encoder's packets lag behind its input; their timestamps say
    // which samples they carry.
    position = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : position;
    bool made = false;
    if (adts_ != nullptr) {
        packet_->stream_index = 0;
        made = muxAdts(block);
    } else {
        block.assign(packet_->data, packet_->data + packet_->size);
        made = true;
    }
    av_packet_unref(packet_);
    return made;
}

}  // namespace viz
