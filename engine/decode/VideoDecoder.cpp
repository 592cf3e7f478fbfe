#include "engine/decode/VideoDecoder.h"

#include "VEDAVizozuDefs.h"
#include "engine/input/PictureFormat.h"
#include "engine/log/EngineLog.h"

namespace viz {
namespace {

// More than any decoder holds: reordering (16) and frame threads.
constexpr size_t kMaxInDecoder = 64;

// Removes and returns the value whose low word comes first, the words
// compared as a clock that wraps around at 2^32.
int64_t takeEarliest(std::vector<int64_t> &values, int64_t fallback) {
    if (values.empty()) {
        return fallback;
    }
    size_t earliest = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        const auto step = static_cast<int32_t>(static_cast<uint32_t>(values[i]) -
                                               static_cast<uint32_t>(values[earliest]));
        if (step < 0) {
            earliest = i;
        }
    }
    const int64_t value = values[earliest];
    values.erase(values.begin() + static_cast<ptrdiff_t>(earliest));
    return value;
}

}  // namespace

VideoDecoder::~VideoDecoder() { close(); }

int32_t VideoDecoder::open(AVCodecID codecId, int threads, bool frameThreads) {
    close();
    const AVCodec *codec = avcodec_find_decoder(codecId);
    if (codec == nullptr) {
        engineLog(kLogError, "VideoDecoder::open", "no %s decoder in this FFmpeg",
                  avcodec_get_name(codecId));
        return RY_E_DECODER;
    }
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
        close();
        return RY_E_NO_MEMORY;
    }
    context_->opaque = engineLogTag();  // its messages go to the engine's log
    // A picture beyond the bound is refused before its buffers are allocated,
    // wherever its parameter sets came from.
    context_->max_pixels = decoderPixelLimit();
    context_->thread_count = threads;
    context_->thread_type = frameThreads ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
    if (codecId == AV_CODEC_ID_HEVC) {
        // The H.265 decoder marks no picture it could not decode whole (the
        // H.264 one flags its concealment); asked to, it reports the error.
        context_->err_recognition |= AV_EF_EXPLODE;
    }
    const int error = avcodec_open2(context_, codec, nullptr);
    if (error < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, reason, sizeof reason);
        engineLog(kLogError, "VideoDecoder::open", "the %s decoder did not open (%d threads): %s",
                  codec->name, threads, reason);
        close();
        return RY_E_DECODER;
    }
    return RY_OK;
}

void VideoDecoder::close() {
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    sent_ = received_ = 0;
    inDecoder_.clear();
}

VideoDecoder::Result VideoDecoder::decode(const uint8_t *data, size_t size, bool keyFrame,
                                          int64_t pts, const PictureSink &sink) {
    // The data is the caller's: the decoder copies it, since the packet is
    // not reference counted.
    return send(nullptr, data, size, keyFrame, pts, sink);
}

VideoDecoder::Result VideoDecoder::decode(const SharedBytes &data, bool keyFrame, int64_t pts,
                                          const PictureSink &sink) {
    AVBufferRef *owner = data.reference();
    if (owner == nullptr && !data.empty()) {
        return decode(data.data(), data.size(), keyFrame, pts, sink);
    }
    return send(owner, data.data(), data.size(), keyFrame, pts, sink);
}

// Takes over `owner` (null: the decoder copies the data it keeps).
VideoDecoder::Result VideoDecoder::send(AVBufferRef *owner, const uint8_t *data, size_t size,
                                        bool keyFrame, int64_t pts, const PictureSink &sink) {
    if (context_ == nullptr) {
        av_buffer_unref(&owner);
        return Result::Corrupt;
    }
    av_packet_unref(packet_);
    packet_->buf = owner;
    packet_->data = const_cast<uint8_t *>(data);
    packet_->size = static_cast<int>(size);
    packet_->pts = pts;
    packet_->dts = AV_NOPTS_VALUE;
    packet_->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    bool sound = true;
    bool refused = false;
    damagedPts_ = AV_NOPTS_VALUE;
    for (;;) {
        const int sent = avcodec_send_packet(context_, packet_);
        if (sent == AVERROR(EAGAIN)) {
            sound = receive(sink);
            if (!sound) {
                break;
            }
            continue;
        }
        if (sent < 0) {
            refused = true;
        } else {
            ++sent_;
            // A frame that gives no picture (parameter sets alone) would stay.
            if (inDecoder_.size() >= kMaxInDecoder) {
                inDecoder_.erase(inDecoder_.begin());
            }
            inDecoder_.push_back(pts);
        }
        break;
    }
    av_packet_unref(packet_);
    if (sound) {
        // Pictures finished before a refusal are still sound; the refusal
        // itself names no picture.
        sound = receive(sink) && !refused;
        if (refused) {
            damagedPts_ = AV_NOPTS_VALUE;
        }
    }
    if (!sound) {
        flush();
        return Result::Corrupt;
    }
    return Result::Ok;
}

VideoDecoder::Result VideoDecoder::drain(const PictureSink &sink) {
    if (context_ == nullptr) {
        return Result::Ok;
    }
    damagedPts_ = AV_NOPTS_VALUE;
    bool sound = avcodec_send_packet(context_, nullptr) >= 0;
    sound = receive(sink) && sound;
    flush();  // also what lets the decoder take packets again after the drain
    return sound ? Result::Ok : Result::Corrupt;
}

// Hands out every picture the decoder has ready. False when the decoder
// reported an error or put out a picture it knows to be damaged; the
// pictures after such a one are dropped too.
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
        ++received_;
        const int64_t pace = takeEarliest(inDecoder_, frame_->pts);
        if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
            if (sound) {
                damagedPts_ = frame_->pts;
            }
            sound = false;
        } else if (sound) {
            sink(Picture{frame_, frame_->pts, pace});
        }
        av_frame_unref(frame_);
    }
}

void VideoDecoder::flush() {
    if (context_ != nullptr) {
        avcodec_flush_buffers(context_);
    }
    sent_ = received_ = 0;
    inDecoder_.clear();
}

}  // namespace viz
