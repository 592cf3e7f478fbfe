/*
 * Collects coded audio blocks while a timed wait runs, then decodes them all and writes the sound
 * out in one go. RunTalk opens the capture with a handler that copies each block into a
 * mutex-guarded list, and sleeps until the time is up or the user interrupts. Only after the
 * capture is closed does it pass the list to Decode, whose samples go on to WriteWav. The whole
 * recording is held in memory, coded and decoded, until the file is written.
 */
#include "TalkCommand.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "FeedLoop.h"
#include "Interrupt.h"
#include "RYDisplay.h"
#include "TalkCapture.h"
#include "codec/AudioCoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kRate = 8000;  // the capture's default rate, mono

// Filled on the capture's thread and read by RunTalk, hence the mutex.
struct Blocks {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
};

// A coder missing from the library's table is decoded as plain 16-bit PCM.
AVCodecID CodecOf(int coder) {
    const rycodec::AudioCoder *found = rycodec::audioCoderOf(coder);
    return found != nullptr ? found->codec : AV_CODEC_ID_PCM_S16LE;
}

// The blocks as mono signed 16-bit samples at kRate.
bool Decode(int coder, const std::vector<std::vector<uint8_t>> &blocks,
            std::vector<int16_t> &samples) {
    const AVCodec *codec = avcodec_find_decoder(CodecOf(coder));
    AVCodecContext *context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context)
        return false;
    context->sample_rate = kRate;
    av_channel_layout_default(&context->ch_layout, 1);
    // Four bits a sample at 8000 samples a second give the 32 kbit/s; the decoder needs this
    // because the raw blocks have no header to tell it.
    context->bits_per_coded_sample = 4;  // G.726 at 32 kbit/s
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwrContext *swr = nullptr;
    bool ok = packet && frame && avcodec_open2(context, codec, nullptr) >= 0;
    for (size_t i = 0; ok && i < blocks.size(); ++i) {
        packet->data = const_cast<uint8_t *>(blocks[i].data());
        packet->size = static_cast<int>(blocks[i].size());
        if (avcodec_send_packet(context, packet) < 0)
            continue;  // a bad block: skipped
        while (avcodec_receive_frame(context, frame) == 0) {
            // The converter is built from the first decoded frame, as the decoder's sample format
            // is known for sure only then. Later frames go through the same converter, which keeps
            // its state between blocks.
            if (!swr) {
                AVChannelLayout mono;
                av_channel_layout_default(&mono, 1);
                if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, kRate, &frame->ch_layout,
                                        static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr) < 0 ||
                    swr_init(swr) < 0) {
                    ok = false;
                    break;
                }
            }
            // An upper bound, not the exact count: the vector grows by this much, and is cut back
            // below to the samples really made. A negative result from either call counts as zero.
            const int room = swr_get_out_samples(swr, frame->nb_samples);
            const size_t at = samples.size();
            samples.resize(at + static_cast<size_t>(std::max(room, 0)));
            auto *out = reinterpret_cast<uint8_t *>(samples.data() + at);
            const int made =
                swr_convert(swr, &out, room, const_cast<const uint8_t **>(frame->extended_data),
                            frame->nb_samples);
            samples.resize(at + static_cast<size_t>(std::max(made, 0)));
            av_frame_unref(frame);
        }
    }
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return ok;
}

bool WriteWav(const std::string &path, const std::vector<int16_t> &samples) {
    AVFormatContext *muxer = nullptr;
    if (avformat_alloc_output_context2(&muxer, nullptr, "wav", path.c_str()) < 0)
        return false;
    AVStream *stream = avformat_new_stream(muxer, nullptr);
    bool ok = stream != nullptr;
    if (ok) {
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        stream->codecpar->sample_rate = kRate;
        stream->codecpar->bits_per_coded_sample = 16;
        av_channel_layout_default(&stream->codecpar->ch_layout, 1);
        stream->time_base = AVRational{1, kRate};
        ok = avio_open(&muxer->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    ok = ok && avformat_write_header(muxer, nullptr) >= 0;
    AVPacket *packet = av_packet_alloc();
    constexpr size_t kChunk = 4000;  // half a second a packet
    // Times are in samples because the time base is 1/kRate. For 10000 samples the packets start
    // at 0, 4000 and 8000, and the last holds 2000.
    for (size_t at = 0; ok && packet && at < samples.size(); at += kChunk) {
        const size_t n = std::min(kChunk, samples.size() - at);
        packet->data = reinterpret_cast<uint8_t *>(const_cast<int16_t *>(samples.data() + at));
        packet->size = static_cast<int>(n * sizeof(int16_t));
        packet->pts = packet->dts = static_cast<int64_t>(at);
        packet->duration = static_cast<int64_t>(n);
        packet->stream_index = 0;
        ok = av_write_frame(muxer, packet) >= 0;
    }
    av_packet_free(&packet);
    // The trailer is written only after a header and all packets went through; it also completes
    // the sizes in the WAV header.
    if (ok)
        ok = av_write_trailer(muxer) >= 0;
    // The file may be open even when a later step failed, so it is closed on both paths, and
    // before the muxer that holds its handle is freed.
    if (muxer->pb)
        avio_closep(&muxer->pb);
    avformat_free_context(muxer);
    return ok;
}

}  // namespace

int RunTalk(const Options &options) {
    const int coder = static_cast<int>(options.talkCoder);
    Blocks blocks;
    TalkCapture capture([&blocks](const uint8_t *data, size_t size) {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        blocks.blocks.emplace_back(data, data + size);
    });
    if (!capture.Open(coder)) {
        std::fprintf(stderr,
                     "ryplay: RyOpenTalk failed: no capture device, or a coder it cannot use\n");
        return kExitLibrary;
    }
    InstallInterruptHandler();
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + std::chrono::seconds(options.talkSeconds);
    // Sleeping in 20 ms steps keeps the reaction to an interrupt short.
    while (std::chrono::steady_clock::now() < until && !Interrupted())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Closing comes before the blocks are read: after it the handler adds nothing more, so the
    // counts, the decoding and the report all see the same list.
    capture.Close();
    std::fflush(stdout);  // the library's trace lines
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<int16_t> samples;
    std::lock_guard<std::mutex> lock(blocks.mutex);
    size_t bytes = 0;
    for (const auto &block : blocks.blocks)
        bytes += block.size();
    if (!Decode(coder, blocks.blocks, samples)) {
        std::fprintf(stderr, "ryplay: --talk: the blocks cannot be decoded\n");
        return kExitLibrary;
    }
    if (!WriteWav(options.talkPath, samples)) {
        std::fprintf(stderr, "ryplay: --talk: cannot write %s\n", options.talkPath.c_str());
        return kExitBadFile;
    }
    std::fprintf(stderr,
                 "ryplay: talk: %zu blocks, %zu bytes in %.2f s; %.2f s of sound written to %s\n",
                 blocks.blocks.size(), bytes, seconds, static_cast<double>(samples.size()) / kRate,
                 options.talkPath.c_str());
    // An interrupt only shortens the recording: what was captured is still decoded and written,
    // and just the exit status tells the difference.
    return Interrupted() ? kExitInterrupted : kExitOk;
}
