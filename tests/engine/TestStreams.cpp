/*
 * Makes synthetic H.264 and HEVC streams with the ffmpeg program and decodes them directly with
 * libavcodec, which gives tests pictures to compare against. A spec is encoded into a temporary
 * directory, read back, split into access units and cached for the life of the process. The direct
 * decode takes its units from that same cache, so its unit numbers are indexes into the stream
 * that a test feeds.
 */
#include "TestStreams.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>

#include "codec/VideoCoders.h"
}

namespace vizt {
namespace {

// Looks at the first NAL unit only. A four-byte start code matches from its second zero, and a
// header byte must follow. For example 0x67 & 0x1f is 7 in H.264, and (0x40 >> 1) & 0x3f is 32 in
// HEVC.
bool startsWithParameterSet(const std::vector<uint8_t> &unit, int coder) {
    size_t i = 0;
    while (i + 3 < unit.size() && !(unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1)) {
        ++i;
    }
    if (i + 3 >= unit.size()) {
        return false;
    }
    const uint8_t header = unit[i + 3];
    return coder == 150 ? ((header >> 1) & 0x3f) == 32 : (header & 0x1f) == 7;
}

std::vector<uint8_t> encode(const StreamSpec &spec) {
    const std::string dir = makeTempDir();
    const std::string out = dir + (spec.coder == 150 ? "/stream.hevc" : "/stream.h264");
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" << spec.width << "x"
        << spec.height << ":rate=25 -frames:v " << spec.frames << " -pix_fmt yuv420p ";
    // repeat-headers puts the parameter sets in front of each key frame, which split relies on to
    // recognise one; scenecut=0 keeps extra key frames out of the fixed groups.
    if (spec.coder == 150) {
        cmd << "-c:v libx265 -x265-params log-level=error:repeat-headers=1:keyint=" << spec.gop
            << ":min-keyint=" << spec.gop << ":bframes=" << spec.bframes << ":scenecut=0 -f hevc ";
    } else {
        cmd << "-c:v libx264 -g " << spec.gop << " -bf " << spec.bframes
            << " -x264-params repeat-headers=1:scenecut=0 -f h264 ";
    }
    cmd << out;
    if (std::system(cmd.str().c_str()) != 0) {
        throw std::runtime_error("ffmpeg failed: " + cmd.str());
    }
    std::ifstream file(out, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    std::remove(dir.c_str());
    return bytes;
}

// Camera-style units: a unit is a key frame when it starts with its
// parameter set.
std::vector<AccessUnit> split(const std::vector<uint8_t> &bytes, int coder) {
    std::vector<AccessUnit> units;
    for (rytest::MediaFrame &frame : rytest::splitAccessUnits(bytes, coder)) {
        AccessUnit unit;
        // Must come before the move below, which takes the bytes out of frame.
        unit.keyFrame = startsWithParameterSet(frame.data, coder);
        unit.data = std::move(frame.data);
        units.push_back(std::move(unit));
    }
    return units;
}

}  // namespace

std::string makeTempDir() {
    const char *base = std::getenv("TMPDIR");
    // mkdtemp replaces the X characters in place, so pattern ends up as the real path. The caller
    // removes the directory.
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/viz-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

// The lock is held while encoding, so threads asking for the same spec encode it once. The
// returned reference stays valid because map nodes do not move and nothing is erased. If encoding
// throws, nothing is cached and the next call tries again.
const std::vector<AccessUnit> &testStream(const StreamSpec &spec) {
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int, int, int, int>, std::vector<AccessUnit>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key =
        std::make_tuple(spec.coder, spec.width, spec.height, spec.frames, spec.gop, spec.bframes);
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache.emplace(key, split(encode(spec), spec.coder)).first;
    }
    return found->second;
}

DirectPictures decodeDirectly(const StreamSpec &spec) {
    const AVCodecID id = rycodec::videoCodecOf(spec.coder);
    AVCodecContext *context = avcodec_alloc_context3(avcodec_find_decoder(id));
    context->thread_count = 1;
    avcodec_open2(context, avcodec_find_decoder(id), nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    DirectPictures pictures;
    std::vector<uint8_t> buffer;
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            // Alignment 1 packs the rows without padding, so the hash does not depend on the
            // decoder's line sizes.
            const int size =
                av_image_get_buffer_size(AV_PIX_FMT_YUV420P, frame->width, frame->height, 1);
            buffer.resize(static_cast<size_t>(size));
            av_image_copy_to_buffer(buffer.data(), size, frame->data, frame->linesize,
                                    AV_PIX_FMT_YUV420P, frame->width, frame->height, 1);
            pictures.hashes.push_back(md5Hex(buffer.data(), buffer.size()));
            // pts carries the index of the fed unit. With units I, P, B fed as 0, 1, 2, the
            // display order gives 0, 2, 1.
            pictures.units.push_back(static_cast<size_t>(frame->pts));
            av_frame_unref(frame);
        }
    };
    const auto &stream = testStream(spec);
    for (size_t i = 0; i < stream.size(); ++i) {
        packet->data = const_cast<uint8_t *>(stream[i].data.data());
        packet->size = static_cast<int>(stream[i].data.size());
        packet->pts = static_cast<int64_t>(i);
        avcodec_send_packet(context, packet);
        drain();
    }
    // A null packet starts the flush; without it, pictures held back for reordering would be
    // missing.
    avcodec_send_packet(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return pictures;
}

}  // namespace vizt
