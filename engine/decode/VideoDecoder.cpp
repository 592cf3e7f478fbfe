#include "engine/decode/VideoDecoder.h"

#include "VEDAVizozuDefs.h"

namespace viz {

VideoDecoder::~VideoDecoder() { close(); }

int32_t VideoDecoder::open(AVCodecID codecId, int threads, bool frameThreads) {
    close();
    const AVCodec *codec = avcodec_find_decoder(codecId);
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
    context_->thread_count = threads;
    context_->thread_type = frameThreads ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
    if (codecId == AV_CODEC_ID_HEVC) {
        // The H.265 decoder marks no picture it could not decode whole (the
        // H.264 one flags its concealment); asked to, it reports the error.
        context_->err_recognition |= AV_EF_EXPLODE;
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        close();
        return RY_E_DECODER;
    }
    awaitKey_ = true;
    return RY_OK;
}

void VideoDecoder::close() {
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    awaitKey_ = true;
}

VideoDecoder::Result VideoDecoder::decode(const uint8_t *data, size_t size, bool keyFrame,
                                          uint32_t timestamp, const PictureSink &sink) {
    if (context_ == nullptr) {
        return Result::Dropped;
    }
    if (awaitKey_ && !keyFrame) {
        return Result::Dropped;
    }
    awaitKey_ = false;
    av_packet_unref(packet_);
    // The data is the port's own copy; the decoder copies it again when it
    // keeps it (frame threads), since the packet is not reference counted.
    packet_->data = const_cast<uint8_t *>(data);
    packet_->size = static_cast<int>(size);
    packet_->pts = timestamp;
    packet_->dts = AV_NOPTS_VALUE;
    packet_->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    for (;;) {
        const int sent = avcodec_send_packet(context_, packet_);
        if (sent == AVERROR(EAGAIN)) {
            if (!receive(sink)) {
                awaitKey_ = true;
                return Result::Corrupt;
            }
            continue;
        }
        packet_->data = nullptr;
        packet_->size = 0;
        if (sent < 0) {
            awaitKey_ = true;
            receive(sink);
            return Result::Corrupt;
        }
        break;
    }
    if (!receive(sink)) {
        awaitKey_ = true;
        return Result::Corrupt;
    }
    return Result::Ok;
}

// Hands out every picture the decoder has ready. False when the decoder
// reported an error or put out a picture it knows to be damaged.
bool VideoDecoder::receive(const PictureSink &sink) {
    bool sound = true;
    for (;;) {
        const int got = avcodec_receive_frame(context_, frame_);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return sound;
        }
        if (got < 0) {
            return false;
        }
        if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
            sound = false;
        } else if (sound) {
            const uint32_t ts = frame_->pts == AV_NOPTS_VALUE
                                    ? 0u
                                    : static_cast<uint32_t>(frame_->pts & 0xffffffff);
            sink(Picture{frame_, ts, frame_->key_frame != 0});
        }
        av_frame_unref(frame_);
    }
}

void VideoDecoder::drain(const PictureSink &sink) {
    if (context_ != nullptr && avcodec_send_packet(context_, nullptr) >= 0) {
        receive(sink);
    }
    flush();
}

void VideoDecoder::flush() {
    if (context_ != nullptr) {
        avcodec_flush_buffers(context_);
    }
    awaitKey_ = true;
}

}  // namespace viz
