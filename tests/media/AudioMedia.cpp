#include "AudioMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TestMedia.h"
#include "codec/AudioCoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace rytest {
namespace {

AVCodecID codecOf(int coder) {
    const rycodec::AudioCoder *found = rycodec::audioCoderOf(coder);
    return found != nullptr ? found->codec : AV_CODEC_ID_PCM_S16LE;
}

// Decodes packets with libavcodec; every frame goes to `sink`.
template <class Sink>
void decodeAll(int coder, const std::vector<std::vector<uint8_t>> &packets, int rate, Sink sink) {
    const AVCodec *codec = avcodec_find_decoder(codecOf(coder));
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (coder != RY_AUDIO_CODER_AAC) {
        context->sample_rate = rate;
        av_channel_layout_default(&context->ch_layout, 1);
        context->bits_per_coded_sample = 4;
    }
    if (avcodec_open2(context, codec, nullptr) < 0)
        throw std::runtime_error("decoder");
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    for (const auto &bytes : packets) {
        packet->data = const_cast<uint8_t *>(bytes.data());
        packet->size = static_cast<int>(bytes.size());
        if (avcodec_send_packet(context, packet) < 0)
            continue;
        while (avcodec_receive_frame(context, frame) == 0) {
            sink(*frame);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

}  // namespace

std::vector<std::vector<uint8_t>> splitAdts(const std::vector<uint8_t> &stream) {
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 7 <= stream.size()) {
        if (stream[at] != 0xff || (stream[at + 1] & 0xf0) != 0xf0)
            throw std::runtime_error("ADTS");
        const size_t length =
            ((stream[at + 3] & 0x03u) << 11) | (stream[at + 4] << 3) | (stream[at + 5] >> 5);
        if (length < 7 || at + length > stream.size())
            break;
        frames.emplace_back(stream.begin() + static_cast<long>(at),
                            stream.begin() + static_cast<long>(at + length));
        at += length;
    }
    return frames;
}

AudioClip makeClip(int coder, const std::string &expression, double seconds, int rate) {
    TempDir dir;
    const std::string path = dir.file("clip.raw");
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"aevalsrc=" << expression
        << ":s=" << rate << ":d=" << seconds << "\" ";
    const rycodec::AudioCoder &format = *rycodec::audioCoderOf(coder);
    cmd << "-c:a " << format.encoder;
    if (coder == RY_AUDIO_CODER_G726 || coder == RY_AUDIO_CODER_AAC) {
        cmd << " -b:a 32k";
    }
    cmd << " -f " << format.rawFormat;
    cmd << " '" << path << "'";
    if (std::system(cmd.str().c_str()) != 0)
        throw std::runtime_error(cmd.str());
    const std::vector<uint8_t> bytes = readFile(path);
    AudioClip clip;
    clip.coder = coder;
    if (coder == RY_AUDIO_CODER_AAC) {
        clip.frames = splitAdts(bytes);
        clip.frameDurationMs = 1024 * 1000 / rate;
        for (size_t i = 0; i < clip.frames.size(); ++i)
            clip.frameMs.push_back(
                static_cast<uint32_t>(i * 1024 * 1000 / static_cast<size_t>(rate)));
        return clip;
    }
    // 40 ms of 8 kHz mono: 320 samples.
    const size_t perFrame = static_cast<size_t>(320 * format.bitsPerSample / 8);
    for (size_t at = 0; at + perFrame <= bytes.size(); at += perFrame) {
        clip.frames.emplace_back(bytes.begin() + static_cast<long>(at),
                                 bytes.begin() + static_cast<long>(at + perFrame));
        clip.frameMs.push_back(static_cast<uint32_t>(clip.frameMs.size() * 40));
    }
    return clip;
}

std::vector<int16_t> referenceSound(const AudioClip &clip) {
    std::vector<int16_t> out;
    SwrContext *swr = nullptr;
    decodeAll(clip.coder, clip.frames, 8000, [&](const AVFrame &frame) {
        if (swr == nullptr) {
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, RY_SOUND_CHANNELS);
            swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, RY_SOUND_RATE,
                                const_cast<AVChannelLayout *>(&frame.ch_layout),
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                nullptr);
            swr_init(swr);
        }
        const int room = swr_get_out_samples(swr, frame.nb_samples);
        const size_t before = out.size();
        out.resize(before + static_cast<size_t>(room) * RY_SOUND_CHANNELS);
        auto *target = reinterpret_cast<uint8_t *>(out.data() + before);
        const int made =
            swr_convert(swr, &target, room, const_cast<const uint8_t **>(frame.extended_data),
                        frame.nb_samples);
        out.resize(before + static_cast<size_t>(std::max(made, 0)) * RY_SOUND_CHANNELS);
    });
    swr_free(&swr);
    return out;
}

std::vector<int16_t> decodeBlocks(int coder, const std::vector<std::vector<uint8_t>> &blocks,
                                  int rate) {
    std::vector<int16_t> mono;
    if (coder == RY_AUDIO_CODER_PCM) {
        for (const auto &block : blocks) {
            const size_t n = block.size() / 2;
            const size_t at = mono.size();
            mono.resize(at + n);
            std::memcpy(mono.data() + at, block.data(), n * 2);
        }
        return mono;
    }
    decodeAll(coder, blocks, rate, [&](const AVFrame &frame) {
        for (int i = 0; i < frame.nb_samples; ++i) {
            if (frame.format == AV_SAMPLE_FMT_FLTP) {
                const float v = reinterpret_cast<const float *>(frame.extended_data[0])[i];
                mono.push_back(
                    static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
            } else {
                mono.push_back(reinterpret_cast<const int16_t *>(frame.extended_data[0])[i]);
            }
        }
    });
    return mono;
}

std::vector<int16_t> readSamples(const std::string &path) {
    const std::vector<uint8_t> bytes = readFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

void writeSamples(const std::string &path, const std::vector<int16_t> &samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
}

std::vector<int16_t> tone(double hz, int rate, double seconds, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(
            amplitude * 32767 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
    return samples;
}

long findReference(const std::vector<int16_t> &sound, const std::vector<int16_t> &reference,
                   size_t from, int tolerance) {
    const size_t window = 64 * RY_SOUND_CHANNELS;
    const size_t start = from * RY_SOUND_CHANNELS;
    if (reference.size() < start + window)
        return -1;
    for (size_t at = 0; at + window <= sound.size(); at += RY_SOUND_CHANNELS) {
        bool match = true;
        for (size_t i = 0; i < window && match; ++i)
            match = std::abs(sound[at + i] - reference[start + i]) <= tolerance;
        if (match)
            return static_cast<long>(at / RY_SOUND_CHANNELS) - static_cast<long>(from);
    }
    return -1;
}

double frequencyOf(const std::vector<int16_t> &mono, int rate, size_t skip) {
    double first = -1, last = -1;
    long crossings = 0;
    for (size_t i = skip + 1; i < mono.size(); ++i) {
        if (mono[i - 1] < 0 && mono[i] >= 0) {
            const double t =
                static_cast<double>(i - 1) +
                static_cast<double>(-mono[i - 1]) / static_cast<double>(mono[i] - mono[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

size_t loudFrames(const std::vector<int16_t> &sound, int channels, int floor) {
    size_t count = 0;
    for (size_t i = 0; i + static_cast<size_t>(channels) <= sound.size();
         i += static_cast<size_t>(channels)) {
        bool loud = false;
        for (int c = 0; c < channels; ++c)
            loud = loud || std::abs(sound[i + static_cast<size_t>(c)]) > floor;
        count += loud ? 1 : 0;
    }
    return count;
}

}  // namespace rytest
