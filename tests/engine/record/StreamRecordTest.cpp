// The stream recorder: through the record object of libRYDisplay.so
// (RyCreateRecordObject, RyInputRecordData, RyCloseRecordObject) on our
// engine, and through the engine's own calls on the shared test streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <tuple>

#include "RecordFixture.h"

namespace recordt {
namespace {

FrameHeader videoHeader(const rytest::MediaFrame &unit, uint8_t coder, uint32_t pts) {
    FrameHeader header;
    std::memset(&header, 0, sizeof header);
    header.frameKind = (unit.keyFrame ? 1u : 2u) << 2;
    header.coder = coder;
    header.wordA = pts;
    header.data = unit.data.data();
    header.dataLength = static_cast<int32_t>(unit.data.size());
    return header;
}

CodecContext recordContext(uint8_t coder) {
    CodecContext context;
    std::memset(&context, 0, sizeof context);
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder = coder;
    return context;
}

class RecordObject : public ::testing::TestWithParam<std::tuple<int, int, const char *, bool>> {};

// Frames before the first key frame are refused and left out; the key frame
// is found in the data (the record object marks none); a record opened
// without a coder takes the first key frame's.
TEST_P(RecordObject, FindsTheFirstKeyFrameAndHoldsEveryFrameFromIt) {
    const auto [coder, bframes, extension, openWithoutCoder] = GetParam();
    const TimedStream stream =
        timedStream(rytest::encoderDefaults(coder, 320, 240, 40, 10, bframes));
    rytest::TempDir dir;
    const std::string path = dir.file(std::string("object") + extension);
    CodecContext context = recordContext(openWithoutCoder ? 0 : static_cast<uint8_t>(coder));
    const RecordParams params = recordParams(path);
    ASSERT_EQ(RyCreateRecordObject(&context, &params), 1);
    size_t first = 5;
    while (!stream.units[first].keyFrame) {
        ++first;
    }
    for (size_t i = 5; i < stream.units.size(); ++i) {
        const FrameHeader header =
            videoHeader(stream.units[i], static_cast<uint8_t>(coder), stream.pts[i]);
        EXPECT_EQ(RyInputRecordData(&context, &header),
                  i < first ? RY_E_RECORD_NO_KEY_FRAME : RY_OK)
            << i;
    }
    // Closed at once: everything still queued is written first.
    EXPECT_EQ(RyCloseRecordObject(&context), RY_OK);
    expectFrames(readBack(path), stream, first, stream.units.size() - first);
}

INSTANTIATE_TEST_SUITE_P(CodersAndContainers, RecordObject,
                         ::testing::Values(std::make_tuple(96, 0, ".ts", false),
                                           std::make_tuple(96, 2, ".mkv", true),
                                           std::make_tuple(96, 2, ".mp4", false),
                                           std::make_tuple(150, 0, ".mp4", true),
                                           std::make_tuple(150, 2, ".ts", false),
                                           std::make_tuple(150, 2, ".mkv", false)));

// Audio frames of the record object (media type 1 in frameKind) carry the
// descriptor's audio coder (0: G.711 A-law, the display library's default):
// the file holds both tracks, the sound over the video's 4 s.
class RecordObjectAudio : public ::testing::TestWithParam<std::tuple<uint8_t, const char *>> {};

TEST_P(RecordObjectAudio, SoundGoesInBesideTheVideo) {
    const auto [audioCoder, extension] = GetParam();
    const TimedStream stream = timedStream(rytest::encoderDefaults(96, 320, 240, 100, 10, 2));
    const auto aac = aacFrames();
    ASSERT_FALSE(aac.empty());
    rytest::TempDir dir;
    const std::string path = dir.file(std::string("sound") + extension);
    CodecContext context = recordContext(RY_CODER_H264);
    context.u.stream.audioCoder = audioCoder;
    const RecordParams params = recordParams(path);
    ASSERT_EQ(RyCreateRecordObject(&context, &params), 1);
    const uint32_t end = stream.pts[0] + 4000;
    const uint32_t step = audioCoder == RY_AUDIO_CODER_AAC ? 128 : 20;  // ms a frame
    uint32_t audioTime = stream.pts[0];
    for (size_t i = 0; i < stream.units.size(); ++i) {
        const FrameHeader video = videoHeader(stream.units[i], RY_CODER_H264, stream.pts[i]);
        ASSERT_EQ(RyInputRecordData(&context, &video), RY_OK);
        // The sound as a camera sends it: up to the latest picture's time.
        while (audioTime < std::min(stream.pts[i] + 40, end)) {
            const size_t index = (audioTime - stream.pts[0]) / step;
            const std::vector<uint8_t> frame = audioCoder == RY_AUDIO_CODER_AAC
                                                   ? aac[index % aac.size()]
                                                   : soundFrame(RY_AUDIO_CODER_G711A, int(index));
            FrameHeader audio{};
            audio.frameKind = 1;  // media type 1: audio
            audio.wordA = audioTime;
            audio.data = frame.data();
            audio.dataLength = int32_t(frame.size());
            ASSERT_EQ(RyInputRecordData(&context, &audio), RY_OK);
            audioTime += step;
        }
    }
    EXPECT_EQ(RyCloseRecordObject(&context), RY_OK);
    expectFrames(readBack(path), stream, 0, stream.units.size());
    const Probed file = ffprobe(path);
    ASSERT_TRUE(file.ran);
    EXPECT_EQ(file.audioCodec, "aac");
    ASSERT_FALSE(file.audio.empty());
    double firstPicture = INFINITY;
    for (const ProbedPacket &packet : file.video) {
        firstPicture = std::min(firstPicture, packet.pts);
    }
    EXPECT_NEAR(file.audio.front().pts, firstPicture, 0.001);
    // Within the last AAC frame, which holds whole frames of 1024 samples.
    EXPECT_NEAR(file.audioEnd() - firstPicture, 4.0, 0.128);
}

INSTANTIATE_TEST_SUITE_P(CodersAndContainers, RecordObjectAudio,
                         ::testing::Combine(::testing::Values(0, RY_AUDIO_CODER_AAC),
                                            ::testing::Values(".ts", ".mkv", ".mp4")));

struct SharedMedia {
    const char *file;
    int coder;
};

class SharedStream : public ::testing::TestWithParam<SharedMedia> {};

// Real streams, fed as files split them: parameter sets behind SEI or sent
// once, three-byte start codes.
TEST_P(SharedStream, RecordsARealStreamWhole) {
    const SharedMedia media = GetParam();
    const std::string source = std::string(RY_SHARED_MEDIA) + "/" + media.file;
    if (!std::filesystem::exists(source)) {
        GTEST_SKIP() << source << " is not installed";
    }
    const auto bytes = rytest::readFile(source);
    ASSERT_FALSE(bytes.empty());
    TimedStream stream;
    stream.spec.coder = media.coder;
    for (auto &frame : rytest::splitAccessUnits(bytes, media.coder)) {
        stream.units.push_back(rytest::MediaFrame{frame.data, frame.keyFrame});
    }
    ASSERT_GT(stream.units.size(), 10u);
    // Decoding-order timestamps, as many cameras stamp them.
    for (size_t i = 0; i < stream.units.size(); ++i) {
        stream.pts.push_back(5000u + static_cast<uint32_t>(i) * 40u);
    }
    for (const char *extension : {".ts", ".mkv", ".mp4"}) {
        rytest::TempDir dir;
        const std::string path = dir.file(std::string("media") + extension);
        const RecordParams params = recordParams(path);
        MediaInfo open{};
        open.videoCoder = static_cast<uint16_t>(media.coder);
        uint32_t handle = 0;
        ASSERT_EQ(RY_OpenStreamRecord(&params, &open, &handle), RY_OK);
        for (size_t i = 0; i < stream.units.size(); ++i) {
            MediaInfo info{};
            info.videoCoder = static_cast<uint16_t>(media.coder);
            info.wordA = stream.pts[i];
            ASSERT_EQ(RY_InputRecordData(handle, stream.units[i].data.data(),
                                         int32_t(stream.units[i].data.size()), &info),
                      RY_OK)
                << extension << " frame " << i;
        }
        ASSERT_EQ(RY_CloseStreamRecord(handle), RY_OK);
        const ReadBack file = readBack(path);
        ASSERT_TRUE(file.opened) << extension;
        stream.spec.width = file.width;
        stream.spec.height = file.height;
        SCOPED_TRACE(extension);
        expectFrames(file, stream, 0, stream.units.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Media, SharedStream,
                         ::testing::Values(SharedMedia{"test-25fps.h264", 96},
                                           SharedMedia{"BA_MW_D.264", 96},
                                           SharedMedia{"test-25fps.h265", 150},
                                           SharedMedia{"bear.h265", 150}));

struct HostMessages {
    static void onMessage(int32_t code, const void *params, intptr_t user) {
        auto *self = reinterpret_cast<HostMessages *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(code);
        if (params != nullptr) {
            self->path = static_cast<const char *>(params);
        }
    }
    size_t count(int32_t code) {
        std::lock_guard<std::mutex> lock(mutex);
        return size_t(std::count(codes.begin(), codes.end(), code));
    }
    std::mutex mutex;
    std::vector<int32_t> codes;
    std::string path;
};

// A host's RyStartRecord on a live display: the messages reach the host
// with its RecordParams, and a coder change, on which the display reopens
// its player stream, ends the record with a complete file.
TEST(DisplayRecord, RecordsUntilACoderChangeEndsIt) {
    const TimedStream stream = timedStream(rytest::encoderDefaults(96, 320, 240, 40, 10, 0));
    const TimedStream h265 = timedStream(rytest::encoderDefaults(150, 320, 240, 10, 10, 0));
    rytest::TempDir dir;
    const std::string path = dir.file("display.mkv");
    CodecContext context = recordContext(RY_CODER_H264);
    ASSERT_EQ(RyOpenCodecObject(&context), 1);
    HostMessages messages;
    RySetPlayerMessageCallback(&context, &HostMessages::onMessage,
                               reinterpret_cast<intptr_t>(&messages));
    PlayRecord play{};
    ASSERT_GE(RyStartPlay(&context, &play), 0);
    const RecordParams params = recordParams(path);
    ASSERT_EQ(RyStartRecord(&context, &params), RY_OK);
    for (size_t i = 0; i < 20; ++i) {
        const FrameHeader header = videoHeader(stream.units[i], RY_CODER_H264, stream.pts[i]);
        int32_t status = RY_E_BUSY;
        while (status == RY_E_BUSY) {
            status = RyInputData(&context, &header);
        }
        ASSERT_EQ(status, RY_OK) << i;
    }
    // Messages come on the player's thread; the host has this one before
    // the coder change closes the first player stream.
    EXPECT_TRUE(vizt::waitUntil([&] { return messages.count(RY_MSG_RECORD_STARTED) == 1; }));
    const FrameHeader other = videoHeader(h265.units[0], RY_CODER_H265, stream.pts[19] + 40);
    (void)RyInputData(&context, &other);
    EXPECT_EQ(RyStopRecord(&context), 0);
    expectFrames(readBack(path), stream, 0, 20);
    {
        std::lock_guard<std::mutex> lock(messages.mutex);
        EXPECT_EQ(messages.path, path);
    }
    RyStopPlay(&context, 0);
    RyCloseCodecObject(&context);
}

}  // namespace
}  // namespace recordt
