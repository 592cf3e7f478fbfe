/*
 * Turns short runs of 8 kHz mono audio into AAC packets. Each feed decodes its input, changes the
 * sample format and appends the samples to a fifo, because input frames and AAC frames differ in
 * length; encodeAvailable then cuts whole encoder frames from the fifo and passes the packets to
 * the sink. The fifo's start time and fill together give the time of the next sample, which sets
 * every pts. A successful open must come before feed, and drain comes last, as it ends the
 * encoder.
 */
#include "engine/record/AudioToAac.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace viz {
namespace {

// 1600 samples. This exceeds an AAC frame of 1024, so the silence that pads a frame before a
// forward gap ends before the new start time.
constexpr int64_t kResyncSamples = AudioToAac::kRate / 5;  // a gap of 200 ms starts anew

}  // namespace

// Also runs after an open that failed halfway: members not yet made are still null, which these
// calls accept.
AudioToAac::~AudioToAac() {
    avcodec_free_context(&decoder_);
    avcodec_free_context(&encoder_);
    swr_free(&resampler_);
    if (fifo_ != nullptr) {
        av_audio_fifo_free(fifo_);
    }
    av_packet_free(&packet_);
    av_frame_free(&decoded_);
    av_frame_free(&frame_);
}

bool AudioToAac::open(AVCodecID source, bool globalHeader) {
    const AVCodec *decoderCodec = avcodec_find_decoder(source);
    const AVCodec *encoderCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (decoderCodec == nullptr || encoderCodec == nullptr) {
        return false;
    }
    decoder_ = avcodec_alloc_context3(decoderCodec);
    encoder_ = avcodec_alloc_context3(encoderCodec);
    packet_ = av_packet_alloc();
    decoded_ = av_frame_alloc();
    frame_ = av_frame_alloc();
    if (decoder_ == nullptr || encoder_ == nullptr || packet_ == nullptr || decoded_ == nullptr ||
        frame_ == nullptr) {
        return false;
    }
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    decoder_->sample_rate = kRate;
    av_channel_layout_copy(&decoder_->ch_layout, &mono);
    if (source == AV_CODEC_ID_ADPCM_G726LE) {
        decoder_->bits_per_coded_sample = 4;  // 32 kbit/s
    }
    if (avcodec_open2(decoder_, decoderCodec, nullptr) < 0) {
        return false;
    }
    encoder_->sample_rate = kRate;
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->bit_rate = 32000;
    encoder_->time_base = AVRational{1, kRate};
    av_channel_layout_copy(&encoder_->ch_layout, &mono);
    if (globalHeader) {
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(encoder_, encoderCodec, nullptr) < 0) {
        return false;
    }
    AVChannelLayout input = AV_CHANNEL_LAYOUT_MONO;  // the call takes no const layout in FFmpeg 5.1
    // Rate and layout are equal on both sides, so only the sample format changes and as many
    // samples come out as go in.
    if (swr_alloc_set_opts2(&resampler_, &encoder_->ch_layout, encoder_->sample_fmt, kRate, &input,
                            decoder_->sample_fmt, kRate, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0) {
        return false;
    }
    // Only a starting size: writing to the fifo enlarges it when needed.
    fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, 1, encoder_->frame_size * 2);
    return fifo_ != nullptr;
}

bool AudioToAac::feed(const uint8_t *data, int size, int64_t timeMs, const Sink &sink) {
    packet_->data = const_cast<uint8_t *>(data);
    packet_->size = size;
    const int sent = avcodec_send_packet(decoder_, packet_);
    // The packet only borrowed the caller's bytes, and it is used again for the encoder's output.
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0) {
        return false;
    }
    // Milliseconds to samples: 40 ms becomes 320.
    const int64_t start = timeMs * kRate / 1000;
    while (avcodec_receive_frame(decoder_, decoded_) == 0) {
        // Where the next sample falls if the sound simply continues. Smaller differences are
        // ignored, so jitter in the host's times leaves no holes.
        const int64_t end = fifoStart_ + av_audio_fifo_size(fifo_);
        if (!timed_ || std::llabs(start - end) > kResyncSamples) {
            // A gap or a jump in the host's timestamps: the encoder's
            // timeline follows them instead of the samples counted so far.
            if (timed_ && !encodeAvailable(true, sink)) {
                return false;
            }
            av_audio_fifo_reset(fifo_);
            if (!timed_) {
                begin_ = start;  // the first samples of the record
            }
            fifoStart_ = start;
            timed_ = true;
        }
        uint8_t *converted[1] = {nullptr};
        if (av_samples_alloc(converted, nullptr, 1, decoded_->nb_samples, encoder_->sample_fmt, 0) <
            0) {
            return false;
        }
        const int samples = swr_convert(resampler_, converted, decoded_->nb_samples,
                                        const_cast<const uint8_t **>(decoded_->extended_data),
                                        decoded_->nb_samples);
        const bool stored =
            samples >= 0 &&
            av_audio_fifo_write(fifo_, reinterpret_cast<void **>(converted), samples) == samples;
        // Freed before the result is checked, so a failed write leaks nothing.
        av_freep(&converted[0]);
        av_frame_unref(decoded_);
        // Taken before encoding, so padding never counts towards it.
        end_ = fifoStart_ + av_audio_fifo_size(fifo_);
        if (!stored || !encodeAvailable(false, sink)) {
            return false;
        }
    }
    return true;
}

bool AudioToAac::drain(const Sink &sink) {
    if (!timed_) {
        return true;
    }
    if (!encodeAvailable(true, sink) || avcodec_send_frame(encoder_, nullptr) < 0) {
        return false;
    }
    // A second drain then returns at once instead of sending to an ended encoder.
    timed_ = false;
    while (avcodec_receive_packet(encoder_, packet_) == 0) {
        const bool taken = sink(packet_);
        av_packet_unref(packet_);
        if (!taken) {
            return false;
        }
    }
    return true;
}

bool AudioToAac::encodeAvailable(bool last, const Sink &sink) {
    const int frameSize = encoder_->frame_size;
    // With 2500 samples and frames of 1024, two frames are encoded and 452 samples wait; `last`
    // sends those too, with 572 of silence.
    while (av_audio_fifo_size(fifo_) >= frameSize || (last && av_audio_fifo_size(fifo_) > 0)) {
        // Drops the previous buffer, which the encoder may still reference, and clears the fields,
        // so all are set again.
        av_frame_unref(frame_);
        frame_->nb_samples = frameSize;
        frame_->format = encoder_->sample_fmt;
        frame_->sample_rate = kRate;
        av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) {
            return false;
        }
        const int read =
            av_audio_fifo_read(fifo_, reinterpret_cast<void **>(frame_->data), frame_->nb_samples);
        if (read < frame_->nb_samples) {
            // The encoder takes whole frames only: pad with silence.
            av_samples_set_silence(frame_->data, read, frame_->nb_samples - read, 1,
                                   encoder_->sample_fmt);
        }
        frame_->pts = fifoStart_;
        // Advances by real samples only, which keeps start plus fill unchanged by encoding.
        fifoStart_ += read;
        if (avcodec_send_frame(encoder_, frame_) < 0) {
            return false;
        }
        // May yield nothing at first, since the encoder holds frames back.
        while (avcodec_receive_packet(encoder_, packet_) == 0) {
            const bool taken = sink(packet_);
            av_packet_unref(packet_);
            if (!taken) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace viz
