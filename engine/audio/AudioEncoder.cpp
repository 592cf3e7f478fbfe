/*
 * Turns fixed-size blocks of 16-bit samples into the bytes a capture delivers, through libavcodec
 * unless the coder is PCM. open() has to succeed before the first encode(); for PCM it leaves
 * context_ null, which encode() takes as the sign to copy. For the other coders one frame and one
 * packet are reused from block to block, and AAC packets go through adts_ last. nextPosition_
 * numbers the samples and travels through the encoder as the frame's pts.
 */
#include "engine/audio/AudioEncoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace viz {

AudioEncoder::~AudioEncoder() {
    // The libav free functions accept pointers to null, so a PCM encoder or a half-finished open()
    // needs no special case.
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
    // One tick is one sample per channel, so a block's position can serve as its pts unchanged.
    context_->time_base = AVRational{1, format.rate};
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        return RY_E_AUDIO_ENCODER;
    }
    frame_->format = context_->sample_fmt;
    frame_->sample_rate = format.rate;
    frame_->nb_samples = format.blockFrames;
    // The buffer's size follows from the format, nb_samples and layout, so all three must be set
    // before it is allocated.
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 ||
        av_frame_get_buffer(frame_, 0) < 0) {
        return RY_E_AUDIO_ENCODER;
    }
    if (!aac) {
        return RY_OK;
    }
    AVCodecParameters *par = avcodec_parameters_alloc();
    if (par != nullptr && avcodec_parameters_from_context(par, context_) >= 0) {
        adts_ = AdtsMuxer::create(*par);
    }
    avcodec_parameters_free(&par);
    return adts_ ? RY_OK : RY_E_AUDIO_ENCODER;
}

bool AudioEncoder::encode(const int16_t *samples, std::vector<uint8_t> &block, int64_t &position) {
    const size_t count =
        static_cast<size_t>(format_.blockFrames) * static_cast<size_t>(format_.channels);
    position = nextPosition_;
    // Advances even when this call yields nothing, so a failed or delayed block still takes up its
    // time.
    nextPosition_ += format_.blockFrames;
    if (context_ == nullptr) {
        // PCM: the samples as they are (little-endian on this platform).
        block.resize(count * sizeof(int16_t));
        std::memcpy(block.data(), samples, block.size());
        return true;
    }
    // The encoder may still hold a reference to the last frame's data; writing without this could
    // change samples it has yet to read.
    if (av_frame_make_writable(frame_) < 0) {
        return false;
    }
    if (context_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        for (int c = 0; c < format_.channels; ++c) {
            auto *plane = reinterpret_cast<float *>(frame_->extended_data[c]);
            for (int i = 0; i < format_.blockFrames; ++i) {
                // Interleaved to planar: in stereo, frame 3 of channel 1 is samples[7]. Dividing
                // by 32768 maps -32768 to -1.0 and 16384 to 0.5.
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
    if (adts_) {
        made = adts_->wrap(*packet_, block);
    } else {
        // Copied out because the packet's data is released just below.
        block.assign(packet_->data, packet_->data + packet_->size);
        made = true;
    }
    av_packet_unref(packet_);
    return made;
}

}  // namespace viz
