// RecordFixture.h - what the record tests share: RecordParams for a path,
// streams with their presentation timestamps, feeding a port, and the
// comparison of a fed stream with the file read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioMedia.h"
#include "PortProbe.h"
#include "RecordReadBack.h"
#include "TestMedia.h"

namespace recordt {

inline RecordParams recordParams(const std::string &path, uint32_t content = 0,
                                 uint32_t bufferKb = 0) {
    RecordParams params{};
    std::memcpy(params.words, path.c_str(), std::min<size_t>(path.size() + 1, 1024));
    params.words[RY_RECORD_WORD_CONTENT] = content;
    params.words[RY_RECORD_WORD_BUFFER_KB] = bufferKb;
    return params;
}

// A stream's frames with the presentation time of each (B-frames make it
// differ from the feeding order), from the order libavcodec shows them in.
struct TimedStream {
    rytest::MediaSpec spec;
    std::vector<rytest::MediaFrame> units;
    std::vector<uint32_t> pts;
};

inline TimedStream timedStream(const rytest::MediaSpec &spec, uint32_t base = 100000) {
    TimedStream timed;
    timed.spec = spec;
    timed.units = rytest::testStream(spec);
    timed.pts.assign(timed.units.size(), 0);
    const rytest::DirectPictures direct = rytest::decodeDirectly(timed.units, spec.coder);
    for (size_t k = 0; k < direct.units.size(); ++k) {
        timed.pts.at(direct.units[k]) = base + static_cast<uint32_t>(k) * 40u;
    }
    return timed;
}

// Feeds one frame, waiting while the port is busy.
inline int32_t feedFrame(uint32_t port, const rytest::MediaFrame &unit, uint32_t pts,
                         uint16_t coder) {
    for (;;) {
        const int32_t status = vizt::feed(port, unit, pts, coder);
        if (status != RY_E_BUSY) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline bool lengthPrefixed(const ReadBack &file) {
    return file.format.find("mpegts") == std::string::npos;
}

// The file holds frames [first, first + count) of the stream: each frame's
// units and its timestamp relative to the first frame's.
inline void expectFrames(const ReadBack &file, const TimedStream &stream, size_t first,
                         size_t count) {
    ASSERT_TRUE(file.opened);
    ASSERT_EQ(file.video.size(), count);
    EXPECT_EQ(file.videoCodec, stream.spec.coder == 150 ? "hevc" : "h264");
    EXPECT_EQ(file.width, stream.spec.width);
    EXPECT_EQ(file.height, stream.spec.height);
    for (size_t i = 0; i < count; ++i) {
        const auto &fed = stream.units[first + i];
        EXPECT_EQ(payloadUnits(file.video[i].data, stream.spec.coder, lengthPrefixed(file)),
                  payloadUnits(fed.data, stream.spec.coder, false))
            << "frame " << first + i;
        EXPECT_EQ(file.video[i].ptsMs - file.video[0].ptsMs,
                  int64_t(stream.pts[first + i]) - int64_t(stream.pts[first]))
            << "frame " << first + i;
        EXPECT_EQ(file.video[i].keyFrame, fed.keyFrame) << "frame " << first + i;
    }
    // Leading pictures of an open group of pictures (H.265 RASL) refer to
    // frames before the file and are the only ones a decoder may skip.
    int leading = 0;
    for (size_t i = first; i < first + count; ++i) {
        leading += stream.pts[i] < stream.pts[first] ? 1 : 0;
    }
    EXPECT_GE(file.decodedPictures, static_cast<int>(count) - leading);
    EXPECT_LE(file.decodedPictures, static_cast<int>(count));
}

// 20 ms of 8 kHz mono in a coder of 8 kHz: G.711 (a byte per sample),
// G.726 at 32 kbit/s (4 bits per sample) or 16-bit PCM.
inline std::vector<uint8_t> soundFrame(uint16_t coder, int index) {
    const size_t bytes = coder == RY_AUDIO_CODER_PCM    ? 320
                         : coder == RY_AUDIO_CODER_G726 ? 80
                                                        : 160;
    std::vector<uint8_t> frame(bytes);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(
            0xd5 ^ static_cast<int>(40 * std::sin(double(index * 160 + int(i)) * 0.3)));
    }
    return frame;
}

// AAC in ADTS frames as the ffmpeg command encodes it (1024 samples each).
inline std::vector<std::vector<uint8_t>> aacFrames() {
    rytest::TempDir dir;
    const std::string path = dir.file("sound.aac");
    const std::string command =
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=8000 "
        "-t 3 -c:a aac -b:a 24k -f adts " +
        path;
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return rytest::splitAdts(rytest::readFile(path));
}

}  // namespace recordt
