/*
 * Runs libavformat's ADTS muxer against a write callback instead of a file. create() sets up the
 * context and writes the header once; each wrap() then points out_ at the caller's vector, writes
 * one packet and flushes, so collect() gets the bytes before out_ is cleared. Since out_ and the
 * write buffer are shared, calls on one muxer must not overlap.
 */
#include "engine/audio/AdtsMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace viz {
namespace {

constexpr int kBufferBytes = 4096;

}  // namespace

std::unique_ptr<AdtsMuxer> AdtsMuxer::create(const AVCodecParameters &par) {
    // Each early return below leaves a half-built muxer to the destructor, which is why that tests
    // its pointers.
    std::unique_ptr<AdtsMuxer> muxer(new AdtsMuxer());
    if (avformat_alloc_output_context2(&muxer->muxer_, nullptr, "adts", nullptr) < 0 ||
        (muxer->copy_ = av_packet_alloc()) == nullptr) {
        return nullptr;
    }
    AVStream *stream = avformat_new_stream(muxer->muxer_, nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, &par) < 0) {
        return nullptr;
    }
    stream->time_base = AVRational{1, par.sample_rate > 0 ? par.sample_rate : 1000};
    auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferBytes));
    if (buffer == nullptr) {
        return nullptr;
    }
    muxer->muxer_->pb = avio_alloc_context(buffer, kBufferBytes, 1, muxer.get(), nullptr,
                                           &AdtsMuxer::collect, nullptr);
    if (muxer->muxer_->pb == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    // The header takes its profile, rate and channels from the stream's configuration.
    std::vector<uint8_t> ignored;
    // Header output goes to a throwaway vector and is flushed, so it cannot turn up in the first
    // wrapped frame.
    muxer->out_ = &ignored;
    const bool written = avformat_write_header(muxer->muxer_, nullptr) >= 0;
    avio_flush(muxer->muxer_->pb);
    muxer->out_ = nullptr;
    return written ? std::move(muxer) : nullptr;
}

AdtsMuxer::~AdtsMuxer() {
    if (muxer_ != nullptr) {
        if (muxer_->pb != nullptr) {
            // Freed through pb, as libavformat may have replaced the buffer given to it.
            av_freep(&muxer_->pb->buffer);
            avio_context_free(&muxer_->pb);
        }
        avformat_free_context(muxer_);
    }
    av_packet_free(&copy_);
}

int AdtsMuxer::collect(void *opaque, uint8_t *data, int size) {
    auto *self = static_cast<AdtsMuxer *>(opaque);
    if (self->out_ != nullptr) {
        self->out_->insert(self->out_->end(), data, data + size);
    }
    return size;
}

bool AdtsMuxer::wrap(const AVPacket &packet, std::vector<uint8_t> &frame) {
    frame.clear();
    if (av_packet_ref(copy_, &packet) < 0) {
        return false;
    }
    copy_->stream_index = 0;
    copy_->pts = copy_->dts = next_++;  // any rising stamps: ADTS carries none
    copy_->duration = 0;
    out_ = &frame;
    const bool written = av_write_frame(muxer_, copy_) >= 0;
    // A packet smaller than the 4096-byte buffer could otherwise stay there and leave the frame
    // empty.
    avio_flush(muxer_->pb);
    out_ = nullptr;
    av_packet_unref(copy_);
    return written && !frame.empty();
}

}  // namespace viz
