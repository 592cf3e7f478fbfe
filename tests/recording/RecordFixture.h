// RecordFixture.h - what the record tests share: RecordParams for a path,
// streams with their presentation timestamps, feeding a port, and the
// comparison of a fed stream with the file read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
    vizt::StreamSpec spec;
    std::vector<vizt::AccessUnit> units;
    std::vector<uint32_t> pts;
};

inline TimedStream timedStream(const vizt::StreamSpec &spec, uint32_t base = 100000) {
    TimedStream timed;
    timed.spec = spec;
    timed.units = vizt::testStream(spec);
    timed.pts.assign(timed.units.size(), 0);
    const vizt::DirectPictures direct = vizt::decodeDirectly(spec);
    for (size_t k = 0; k < direct.units.size(); ++k) {
        timed.pts.at(direct.units[k]) = base + static_cast<uint32_t>(k) * 40u;
    }
    return timed;
}

// Feeds one frame, waiting while the port is busy.
inline int32_t feedFrame(uint32_t port, const vizt::AccessUnit &unit, uint32_t pts,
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

}  // namespace recordt
