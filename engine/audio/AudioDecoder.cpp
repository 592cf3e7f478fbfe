/*
 * Turns one stream's coded audio into interleaved 16-bit samples at the device's rate and channel
 * count. decode() opens the codec when the coder changes, then sends the data either whole or cut
 * into units by a parser. After each send, receive() drains the finished frames into convert(),
 * which resamples them and appends to the caller's vector. Codec, parser and resampler keep state
 * from call to call, so a stream's data must come in order. Nothing here locks, so calls on one
 * object must not overlap.
 */
#include "engine/audio/AudioDecoder.h"

#include "RYDisplay.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace viz {

AudioDecoder::~AudioDecoder() { close(); }

// Brings the object back to its state after construction. It also serves half-finished opens, as
// the libav free functions accept null. av_parser_close() takes the pointer by value, so parser_
// has to be cleared by hand; the other calls clear theirs.
void AudioDecoder::close() {
    av_parser_close(parser_);
    parser_ = nullptr;
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&resampler_);
    resamplerRate_ = 0;
    resamplerFormat_ = -1;
    resamplerChannels_ = 0;
    coder_ = nullptr;
}

int32_t AudioDecoder::open(const rycodec::AudioCoder &coder) {
    close();
    const AVCodec *codec = avcodec_find_decoder(coder.codec);
    if (codec == nullptr) {
        return RY_E_DECODER;
    }
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
        close();
        return RY_E_NO_MEMORY;
    }
    if (coder.fixedRate != 0) {
        // The telephone coders carry no rate or channels: 8 kHz mono.
        context_->sample_rate = coder.fixedRate;
        // Rate and layout must be set before avcodec_open2(), since raw telephone data gives the
        // decoder no other way to learn them.
        av_channel_layout_default(&context_->ch_layout, 1);
        context_->bits_per_coded_sample = 4;  // G.726 at 32 kbit/s; the others ignore it
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        close();
        return RY_E_DECODER;
    }
    if (coder.needsParser) {
        parser_ = av_parser_init(coder.codec);
        if (parser_ == nullptr) {
            close();
            return RY_E_DECODER;
        }
    }
    // Set last, so that after a failed open coder_ is null and the next decode() tries again. The
    // address is kept, not a copy: the coder entry must outlive its use here.
    coder_ = &coder;
    return RY_OK;
}

// Before the first decode() there is nothing to forget and this does nothing. The codec stays open
// and the resampler keeps its settings.
void AudioDecoder::flush() {
    if (context_ != nullptr) {
        avcodec_flush_buffers(context_);
    }
    if (resampler_ != nullptr) {
        swr_init(resampler_);  // drops the samples it held back
    }
}

int32_t AudioDecoder::decode(const rycodec::AudioCoder &coder, const uint8_t *data, size_t length,
                             std::vector<int16_t> &out, double &sourceMs) {
    sourceMs = 0;
    // Compares addresses, not contents: the same coder must be passed as the same object, or the
    // codec is reopened and its state lost.
    if (coder_ != &coder) {
        const int32_t status = open(coder);
        if (status != RY_OK) {
            return status;
        }
    }
    const size_t before = out.size();
    bool failed = false;
    if (parser_ == nullptr) {
        packet_->data = const_cast<uint8_t *>(data);
        packet_->size = static_cast<int>(length);
        failed = avcodec_send_packet(context_, packet_) < 0;
        // The packet only borrowed the caller's memory, so the pointer is dropped before anything
        // else can use it.
        packet_->data = nullptr;
        packet_->size = 0;
        if (!failed && receive(out, sourceMs) != RY_OK) {
            failed = true;
        }
    } else {
        // Each pass moves past the bytes the parser took. A unit is sent only once it is complete,
        // so one call may send several units or none. A unit that fails is noted, but the units
        // after it are still decoded.
        while (length > 0) {
            uint8_t *unit = nullptr;
            int unitSize = 0;
            const int used =
                av_parser_parse2(parser_, context_, &unit, &unitSize, data,
                                 static_cast<int>(length), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) {
                failed = true;
                break;
            }
            data += used;
            length -= static_cast<size_t>(used);
            if (unitSize > 0) {
                packet_->data = unit;
                packet_->size = unitSize;
                const bool sent = avcodec_send_packet(context_, packet_) >= 0;
                packet_->data = nullptr;
                packet_->size = 0;
                if (!sent || receive(out, sourceMs) != RY_OK) {
                    failed = true;
                }
            }
            // With no bytes taken and no unit given, the next pass would be the same and the loop
            // would never end.
            if (used == 0 && unitSize == 0) {
                break;
            }
        }
    }
    // No samples is not always an error: if a 20 ms frame was decoded but the resampler held it
    // all back, sourceMs is 20 and the answer is RY_OK. If any sound was appended, an earlier
    // failure is not reported.
    if (out.size() == before) {
        return failed || sourceMs == 0 ? RY_E_AUDIO_CORRUPT : RY_OK;
    }
    return RY_OK;
}

// One packet can give several frames or none, so this reads until the codec asks for more input,
// which is the normal end.
int32_t AudioDecoder::receive(std::vector<int16_t> &out, double &sourceMs) {
    for (;;) {
        const int rc = avcodec_receive_frame(context_, frame_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return RY_OK;
        }
        if (rc < 0) {
            return RY_E_AUDIO_CORRUPT;
        }
        if (frame_->sample_rate > 0) {
            // For example, 160 samples at 8000 Hz add 20 ms. This is added before the conversion,
            // so it counts even when the resampler gives nothing out yet.
            sourceMs += frame_->nb_samples * 1000.0 / frame_->sample_rate;
        }
        const int32_t status = convert(*frame_, out);
        // Released before the status is looked at, so the error path does not keep the frame's
        // buffers.
        av_frame_unref(frame_);
        if (status != RY_OK) {
            return status;
        }
    }
}

int32_t AudioDecoder::convert(const AVFrame &frame, std::vector<int16_t> &out) {
    const int channels = frame.ch_layout.nb_channels;
    if (frame.sample_rate <= 0 || channels <= 0) {
        return RY_E_AUDIO_CORRUPT;
    }
    // The resampler is kept between frames because it carries samples over; it is rebuilt only
    // when the rate, format or channel count changes.
    if (resampler_ == nullptr || resamplerRate_ != frame.sample_rate ||
        resamplerFormat_ != frame.format || resamplerChannels_ != channels) {
        swr_free(&resampler_);
        AVChannelLayout device;
        av_channel_layout_default(&device, RY_SOUND_CHANNELS);
        const int rc = swr_alloc_set_opts2(&resampler_, &device, AV_SAMPLE_FMT_S16, RY_SOUND_RATE,
                                           const_cast<AVChannelLayout *>(&frame.ch_layout),
                                           static_cast<AVSampleFormat>(frame.format),
                                           frame.sample_rate, 0, nullptr);
        if (rc < 0 || swr_init(resampler_) < 0) {
            // Leaves resampler_ null, so the next frame tries to build it again.
            swr_free(&resampler_);
            return RY_E_NO_MEMORY;
        }
        resamplerRate_ = frame.sample_rate;
        resamplerFormat_ = frame.format;
        resamplerChannels_ = channels;
    }
    // An upper bound that includes samples held back earlier. The vector grows by this much and is
    // cut to the real count below: with two channels, room for 970 frames and 960 made, it grows
    // by 1940 values and keeps 1920.
    const int room = swr_get_out_samples(resampler_, frame.nb_samples);
    if (room < 0) {
        return RY_E_AUDIO_CORRUPT;
    }
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(room) * RY_SOUND_CHANNELS);
    // Taken after the resize, which may move the vector's memory. One pointer is enough because
    // interleaved output has a single plane.
    auto *target = reinterpret_cast<uint8_t *>(out.data() + before);
    const int made =
        swr_convert(resampler_, &target, room, const_cast<const uint8_t **>(frame.extended_data),
                    frame.nb_samples);
    out.resize(before + static_cast<size_t>(made > 0 ? made : 0) * RY_SOUND_CHANNELS);
    return made < 0 ? RY_E_AUDIO_CORRUPT : RY_OK;
}

}  // namespace viz
