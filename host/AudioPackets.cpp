/*
 * Maps audio streams to coder numbers and wraps raw AAC packets in ADTS by running libavformat's
 * muxer into memory. Create sets up the muxer with Collect as its output; each Wrap points out_ at
 * the caller's vector, writes one packet and flushes, so the bytes land there.
 */
#include "AudioPackets.h"

#include "RYDisplay.h"
#include "codec/AudioCoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

int AudioCoderOf(const AVCodecParameters &par) {
    const rycodec::AudioCoder *coder = rycodec::audioCoderOfStream(par);
    return coder != nullptr ? coder->number : 0;
}

std::string AudioCoderName(int coder) {
    const rycodec::AudioCoder *found = coder != 0 ? rycodec::audioCoderOf(coder) : nullptr;
    return found != nullptr ? found->name : "none";
}

std::unique_ptr<AdtsWrapper> AdtsWrapper::Create(const AVCodecParameters &par, std::string &error) {
    std::unique_ptr<AdtsWrapper> wrapper(new AdtsWrapper());
    constexpr int kBufferBytes = 4096;
    AVFormatContext *muxer = nullptr;
    if (avformat_alloc_output_context2(&muxer, nullptr, "adts", nullptr) < 0) {
        error = "no ADTS muxer";
        return nullptr;
    }
    // From here the wrapper owns the muxer, so the early returns below free it through the
    // destructor.
    wrapper->muxer_ = muxer;
    AVStream *stream = avformat_new_stream(muxer, nullptr);
    auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferBytes));
    if (!stream || !buffer || avcodec_parameters_copy(stream->codecpar, &par) < 0) {
        av_free(buffer);
        error = "cannot set up the ADTS muxer";
        return nullptr;
    }
    // The callback keeps the wrapper's raw address, which stays valid when the unique_ptr is
    // moved.
    muxer->pb = avio_alloc_context(buffer, kBufferBytes, 1, wrapper.get(), nullptr,
                                   &AdtsWrapper::Collect, nullptr);
    if (!muxer->pb) {
        av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    if (avformat_write_header(muxer, nullptr) < 0) {
        error = "the AAC stream has no usable configuration for ADTS";
        return nullptr;
    }
    return wrapper;
}

AdtsWrapper::~AdtsWrapper() {
    if (!muxer_)
        return;
    if (muxer_->pb) {
        // avio_context_free leaves the buffer alone, so it is freed first, through pb because
        // libavformat may have replaced the one given.
        av_freep(&muxer_->pb->buffer);
        avio_context_free(&muxer_->pb);
    }
    avformat_free_context(muxer_);
}

int AdtsWrapper::Collect(void *opaque, uint8_t *data, int size) {
    auto *self = static_cast<AdtsWrapper *>(opaque);
    // Output produced outside Wrap, such as while writing the header, has no destination and is
    // dropped, yet reported as consumed.
    if (self->out_)
        self->out_->insert(self->out_->end(), data, data + size);
    return size;
}

bool AdtsWrapper::Wrap(AVPacket &packet, std::vector<uint8_t> &out) {
    out.clear();
    // ADTS starts with twelve one bits: ff f1 passes through as it is, while a raw packet starting
    // 21 goes to the muxer.
    if (packet.size >= 2 && packet.data[0] == 0xff && (packet.data[1] & 0xf0) == 0xf0) {
        out.assign(packet.data, packet.data + packet.size);
        return true;
    }
    out_ = &out;
    packet.stream_index = 0;
    const int64_t pts = packet.pts, dts = packet.dts;
    packet.pts = packet.dts = AV_NOPTS_VALUE;  // the muxer's time base is not the demuxer's
    const bool written = av_write_frame(muxer_, &packet) >= 0;
    packet.pts = pts;
    packet.dts = dts;
    // The muxer's bytes may still sit in the I/O buffer; flushing must come before out_ is
    // cleared, or they would be lost.
    avio_flush(muxer_->pb);
    out_ = nullptr;
    return written && !out.empty();
}
