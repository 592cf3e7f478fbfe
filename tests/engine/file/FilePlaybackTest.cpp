// Record files through libRYDisplay.so on our engine (objectType 1): every
// picture of the file reaches the position callback in order with its
// timestamp, against a plain decode of the same file; pause, step, stop and
// play again; the end of the file; files that cannot be played.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CraftedKeyFrame.h"
#include "HostStream.h"
#include "LogUtility.h"
#include "ReferenceDecode.h"
#include "VEDAVizozu.h"

namespace rytest {
namespace {

// Encodes small record files into a temporary directory, plays them and compares the timestamps
// delivered with those of a plain decode. Two routes lead to the engine: FileHost goes through the
// display library and collects position callbacks, while EngineFile is registered on a port and
// collects messages and decoded pictures. Callbacks append to shared lists and the test thread
// waits on the counts or messages, so callbacks and speed are set before play. The tests that read
// EngineFile's lists take its mutex first.
constexpr int32_t kPause = 1, kResume = 2, kSpeed = 3, kStep = 9;

// One parameter of the suites below. The name becomes the suffix of the generated test name, so
// within a suite it must be unique and made of letters and digits; the spec says what to encode.
struct FileCase {
    const char *name;
    MediaSpec spec;
};

// Empty fixture: it only carries the FileCase, and each test builds its own directory, file and
// host, so cases share nothing.
class FileContainers : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileContainers, EveryPictureReachesThePositionCallbackInOrder) {
    const MediaSpec &spec = GetParam().spec;
    TempDir dir;
    const std::string path = dir.file(std::string("f") + suffixOf(spec));
    encodeStream(spec, path);
    const std::vector<uint32_t> expected = plainDecodeTimestamps(path);
    // Checks the reference before the player: had the encoder dropped a picture or the plain
    // decode missed one, a faulty expected list could match a faulty playback.
    ASSERT_EQ(expected.size(), static_cast<size_t>(spec.frames));
    ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end()));
    // The pictures are 40 ms apart, so from first to last is 29 * 40 = 1160 ms. Stamps that were
    // all zero, or counted in seconds, would still be sorted but fail here.
    ASSERT_GT(expected.back(), 1000u);  // 30 pictures at 25 per second

    FileHost host(path);
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    // At 16/1 the 40 ms between pictures shrinks to 2.5 ms, so 30 pictures take well under a
    // second. The speed is set before play so that it applies from the first picture.
    ASSERT_EQ(host.control(kSpeed, "16/1"), RY_OK);
    ASSERT_EQ(host.play(RY_PLAY_SMOOTH), RY_OK);
    EXPECT_TRUE(host.waitPositions(expected.size()));
    // Reaching the count does not show that delivery has stopped. The quiet 300 ms catch a picture
    // sent twice or one sent after the last.
    EXPECT_TRUE(host.staysAt(expected.size(), std::chrono::milliseconds(300)));
    EXPECT_EQ(host.positions(), expected);
    EXPECT_TRUE(host.positionFramesClean());
    int32_t width = 0, height = 0;
    EXPECT_EQ(RyGetVideoSize(host.context(), &width, &height), RY_OK);
    EXPECT_EQ(width, spec.width);
    EXPECT_EQ(height, spec.height);
    // A record file's display registers no message bridge.
    EXPECT_EQ(host.messages(RY_MSG_FILE_END), 0u);
    EXPECT_EQ(host.close(), 1);
}

// The last two arguments of recordFileSpec are the number of B-frames and whether there is an
// audio track, as the case names show. B-frames are stored in decoding order, which differs from
// display order, so those cases fail if pictures come out as they are read.
INSTANTIATE_TEST_SUITE_P(
    Files, FileContainers,
    ::testing::Values(
        FileCase{"H264Mp4", recordFileSpec(RY_CODER_H264, Container::Mp4, 0, false)},
        FileCase{"H264Mp4BframesAudio", recordFileSpec(RY_CODER_H264, Container::Mp4, 2, true)},
        FileCase{"H264FragmentedMp4BframesAudio",
                 recordFileSpec(RY_CODER_H264, Container::FragmentedMp4, 2, true)},
        FileCase{"H264MovBframesAudio", recordFileSpec(RY_CODER_H264, Container::Mov, 2, true)},
        FileCase{"H264MkvBframes", recordFileSpec(RY_CODER_H264, Container::Mkv, 2, false)},
        FileCase{"H264TsAudio", recordFileSpec(RY_CODER_H264, Container::Ts, 0, true)},
        FileCase{"H264TsBframes", recordFileSpec(RY_CODER_H264, Container::Ts, 3, false)},
        FileCase{"H264Raw", recordFileSpec(RY_CODER_H264, Container::Raw, 0, false)},
        FileCase{"H264RawBframes", recordFileSpec(RY_CODER_H264, Container::Raw, 2, false)},
        FileCase{"H265Mp4Audio", recordFileSpec(RY_CODER_H265, Container::Mp4, 0, true)},
        FileCase{"H265Mp4Bframes", recordFileSpec(RY_CODER_H265, Container::Mp4, 3, false)},
        FileCase{"H265FragmentedMp4",
                 recordFileSpec(RY_CODER_H265, Container::FragmentedMp4, 0, false)},
        FileCase{"H265MkvBframesAudio", recordFileSpec(RY_CODER_H265, Container::Mkv, 2, true)},
        FileCase{"H265TsBframesAudio", recordFileSpec(RY_CODER_H265, Container::Ts, 2, true)},
        FileCase{"H265Raw", recordFileSpec(RY_CODER_H265, Container::Raw, 0, false)},
        FileCase{"H265RawBframes", recordFileSpec(RY_CODER_H265, Container::Raw, 3, false)}),
    [](const auto &param) { return std::string(param.param.name); });

// A recorder that crashed leaves a fragmented MP4 without its end: what was
// written whole plays, then the file ends as any other.
TEST(FilePlayback, FragmentedMp4CutShortPlaysWhatWasWritten) {
    MediaSpec spec = recordFileSpec(RY_CODER_H264, Container::FragmentedMp4, 2, true);
    spec.frames = 60;
    TempDir dir;
    const std::string path = dir.file("cut.mp4");
    encodeStream(spec, path);
    // The multiplication comes first: 6 / 10 alone is 0 in integers and would empty the file. The
    // cut falls at a byte count, not at a fragment boundary.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
    // The reference is decoded from the cut file, so the expected list holds what can still be
    // read, not the 60 pictures encoded.
    const std::vector<uint32_t> expected = plainDecodeTimestamps(path);
    // Both bounds keep the test meaningful: enough pictures must survive to be played, and fewer
    // than 60 shows that the cut really removed some.
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), 60u);

    FileHost host(path);
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    ASSERT_EQ(host.control(kSpeed, "16/1"), RY_OK);
    ASSERT_EQ(host.play(), RY_OK);
    EXPECT_TRUE(host.waitPositions(expected.size()));
    EXPECT_TRUE(host.staysAt(expected.size(), std::chrono::milliseconds(300)));
    EXPECT_EQ(host.positions(), expected);
}

// Copies the first count stamps. The count must not exceed the size, since the iterator is
// advanced without a check; the callers bound it with their assertions first.
std::vector<uint32_t> firstOf(const std::vector<uint32_t> &stamps, size_t count) {
    return std::vector<uint32_t>(stamps.begin(), stamps.begin() + static_cast<long>(count));
}

TEST(FilePlayback, PauseStepsAndStopPlaysAgainFromTheBeginning) {
    MediaSpec spec = recordFileSpec(RY_CODER_H264, Container::Mkv, 2, true);
    spec.frames = 40;
    TempDir dir;
    const std::string path = dir.file("p.mkv");
    encodeStream(spec, path);
    const std::vector<uint32_t> expected = plainDecodeTimestamps(path);
    ASSERT_EQ(expected.size(), 40u);

    FileHost host(path);
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    // Plays at the normal pace: 40 pictures last about 1.6 seconds, which leaves time to pause
    // after the third.
    ASSERT_EQ(host.play(), RY_OK);
    ASSERT_TRUE(host.waitPositions(3));
    ASSERT_EQ(host.control(kPause), RY_OK);
    // Whatever was due when the pause came is out within a frame or two.
    size_t held = host.positionCount();
    // Rereads the count until it holds for 300 ms, more than seven picture intervals. If the pause
    // had no effect the loop would still finish, at the end of the file, with held at 40.
    while (!host.staysAt(held, std::chrono::milliseconds(300)))
        held = host.positionCount();
    // Tells a real pause from a file that simply ran out, and leaves pictures for the three steps
    // and the resume that follow.
    ASSERT_LT(held, 20u);
    for (int step = 1; step <= 3; ++step) {
        ASSERT_EQ(host.control(kStep), RY_OK);
        EXPECT_TRUE(host.waitPositions(held + 1));
        // A step must give one picture and stay paused. Had it resumed playback, about seven more
        // pictures would arrive in these 300 ms.
        EXPECT_TRUE(host.staysAt(held + 1, std::chrono::milliseconds(300))) << "step " << step;
        held = host.positionCount();
    }
    // Compares the content as well as the count: the stepped pictures must be the next ones in the
    // file, none skipped or repeated.
    EXPECT_EQ(host.positions(), firstOf(expected, held));
    // The speed is changed while paused, so the rest of the file runs at 16/1 from the resume on.
    ASSERT_EQ(host.control(kSpeed, "16/1"), RY_OK);
    ASSERT_EQ(host.control(kResume), RY_OK);
    EXPECT_TRUE(host.waitPositions(expected.size()));
    EXPECT_TRUE(host.staysAt(expected.size(), std::chrono::milliseconds(300)));
    // One uninterrupted list over play, pause, steps and resume shows that no change of state lost
    // or repeated a picture.
    EXPECT_EQ(host.positions(), expected);

    // The end: the last picture stays; stop and play read the file again.
    int32_t width = 0, height = 0;
    EXPECT_EQ(RyGetVideoSize(host.context(), &width, &height), RY_OK);
    EXPECT_EQ(RyRefreshWindow(host.context()), RY_OK);
    EXPECT_EQ(RyStopPlay(host.context(), 0), RY_OK);
    ASSERT_EQ(host.play(), RY_OK);
    // The host keeps its positions over a stop, so the second run adds to the first: 40 + 40 = 80
    // stamps, the same list twice in a row.
    EXPECT_TRUE(host.waitPositions(2 * expected.size()));
    std::vector<uint32_t> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(host.positions(), twice);
}

// Unlike the test above, the stop comes while pictures are still due, so anything left queued from
// the first run would show up in the second.
TEST(FilePlayback, StopInTheMiddlePlaysAgainFromTheBeginning) {
    MediaSpec spec = recordFileSpec(RY_CODER_H265, Container::Ts, 0, false);
    spec.frames = 50;
    TempDir dir;
    const std::string path = dir.file("s.ts");
    encodeStream(spec, path);
    const std::vector<uint32_t> expected = plainDecodeTimestamps(path);

    FileHost host(path);
    ASSERT_EQ(host.open(), 1);
    ASSERT_TRUE(host.attach());
    ASSERT_EQ(host.play(), RY_OK);
    ASSERT_TRUE(host.waitPositions(5));
    EXPECT_EQ(RyStopPlay(host.context(), 0), RY_OK);
    // Read after the stop has returned. The count then has to hold for 200 ms, five picture
    // intervals, so no picture may arrive late from the stopped run.
    const size_t before = host.positionCount();
    // Makes sure the stop came before the end, and keeps the count within range for firstOf below.
    ASSERT_LT(before, expected.size());
    EXPECT_TRUE(host.staysAt(before, std::chrono::milliseconds(200)));
    ASSERT_EQ(host.control(kSpeed, "16/1"), RY_OK);
    ASSERT_EQ(host.play(), RY_OK);
    // The second run adds a whole file to what the first one left: if 6 pictures came before the
    // stop, 6 + 50 = 56 are awaited.
    EXPECT_TRUE(host.waitPositions(before + expected.size()));
    const std::vector<uint32_t> got = host.positions();
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + static_cast<long>(before)),
              firstOf(expected, before));
    // Everything after the split must be the full file from its first picture. A resume from the
    // place of the stop would give a shorter list starting at a later stamp.
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + static_cast<long>(before), got.end()), expected);
}

// Messages and the end of a file on the engine's own calls, which a record
// file's display does not bridge.
struct EngineFile {
    // Static because the engine takes a plain function and a user pointer; the pointer brings back
    // the object, which must therefore outlive the callbacks. The message is stored and its time
    // taken under the mutex, then waiters are woken to test their condition again.
    static void onMessage(intptr_t, int32_t code, intptr_t third, void *user) {
        auto *self = static_cast<EngineFile *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.push_back({code, third});
        if (code == RY_MSG_FILE_END)
            self->endAt = std::chrono::steady_clock::now();
        self->changed.notify_all();
    }
    // Records a picture's stamp, its arrival time and whether the end had already been announced.
    // The stamp is narrowed to 32 bits to compare directly with the plain decode's list.
    static void onDecode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t timestamp,
                         const void *, void *user) {
        auto *self = static_cast<EngineFile *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->stamps.push_back(static_cast<uint32_t>(timestamp));
        self->lastPictureAt = std::chrono::steady_clock::now();
        bool ended = false;
        // Looks through the messages under the same lock that onMessage takes, so the order of the
        // end and this picture is settled here and not guessed from clock times.
        for (const auto &m : self->messages)
            ended = ended || m.first == RY_MSG_FILE_END;
        self->atEnd.push_back(ended);
        self->changed.notify_all();
    }
    // Registers the callbacks and plays the file's port at 16/1 to its end.
    void playToEnd(uint32_t port) {
        // A failed ASSERT leaves only this method, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE. Both callbacks are registered before play so that
        // the first picture is not missed. Closing the port is left to the caller.
        ASSERT_EQ(RY_SetMSGCallBack(port, &EngineFile::onMessage, this), RY_OK);
        ASSERT_EQ(RY_SetDecodeCallBack(port, &EngineFile::onDecode, this), RY_OK);
        ASSERT_EQ(RY_SetSpeed(port, 4), RY_OK);
        ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
        ASSERT_TRUE(waitMessage(RY_MSG_FILE_END));
    }
    // Waits up to 20 seconds for a message with this code and returns false if none came. The list
    // is searched before sleeping, so a message that arrived before the call counts too.
    bool waitMessage(int32_t code) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const auto &m : messages)
                if (m.first == code)
                    return true;
            return false;
        });
    }
    // Guards the lists and times below; callbacks write them while the test thread waits or reads.
    std::mutex mutex;
    std::condition_variable changed;
    // Code and third callback argument, in order of arrival. For the file end the argument is the
    // last picture's timestamp; for a picture that is too large it is the packed size.
    std::vector<std::pair<int32_t, intptr_t>> messages;
    std::vector<uint32_t> stamps;
    std::vector<bool> atEnd;  // whether the end message had come before each picture
    // Both start at the clock's epoch and mean something only once a picture and the end message
    // have arrived.
    std::chrono::steady_clock::time_point lastPictureAt{}, endAt{};
};

// At the file's own pace the end comes right after the last picture: within
// a frame interval, whatever the container and the B-frames.
class FileEnd : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileEnd, ComesWithinAFrameIntervalOfTheLastPicture) {
    const MediaSpec &spec = GetParam().spec;
    TempDir dir;
    const std::string path = dir.file(std::string("end") + suffixOf(spec));
    encodeStream(spec, path);
    uint32_t port = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &port), RY_OK);
    EngineFile file;
    ASSERT_EQ(RY_SetMSGCallBack(port, &EngineFile::onMessage, &file), RY_OK);
    ASSERT_EQ(RY_SetDecodeCallBack(port, &EngineFile::onDecode, &file), RY_OK);
    // The speed is left alone because the limit below is the frame interval at normal pace; a
    // faster speed would shorten the real interval.
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_SMOOTH), RY_OK);
    ASSERT_TRUE(file.waitMessage(RY_MSG_FILE_END));
    ASSERT_EQ(RY_CloseRecFile(port), RY_OK);
    std::lock_guard<std::mutex> lock(file.mutex);
    EXPECT_EQ(file.stamps.size(), static_cast<size_t>(spec.frames));
    // The times were taken inside the two callbacks, so the delay in waking this thread is not
    // measured. The cast drops fractions: 40.9 ms counts as 40.
    const auto late =
        std::chrono::duration_cast<std::chrono::milliseconds>(file.endAt - file.lastPictureAt);
    RecordProperty("end_after_last_picture_ms", static_cast<int>(late.count()));
    // At 25 pictures per second the limit is 1000 / 25 = 40 ms. An end found only after some
    // longer timeout would exceed it.
    EXPECT_LE(late.count(), 1000 / spec.frameRate) << "the end came late";
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileEnd,
    ::testing::Values(
        FileCase{"H264Mp4BFrames", recordFileSpec(RY_CODER_H264, Container::Mp4, 2, false)},
        FileCase{"H265MkvAudio", recordFileSpec(RY_CODER_H265, Container::Mkv, 2, true)},
        FileCase{"H264RawBFrames", recordFileSpec(RY_CODER_H264, Container::Raw, 3, false)},
        FileCase{"H264Ts", recordFileSpec(RY_CODER_H264, Container::Ts, 0, false)}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(FilePlayback, TheEndIsSentOnceAfterTheLastPictureWhichStays) {
    MediaSpec spec = recordFileSpec(RY_CODER_H265, Container::Mp4, 2, true);
    TempDir dir;
    const std::string path = dir.file("e.mp4");
    encodeStream(spec, path);
    const std::vector<uint32_t> expected = plainDecodeTimestamps(path);

    uint32_t port = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &port), RY_OK);
    EngineFile file;
    ASSERT_NO_FATAL_FAILURE(file.playToEnd(port));
    // Leaves time for a second end message or a late picture to arrive; without the wait, the
    // checks for exactly one end and none after it could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        // The lock lives in its own block so that it is released before the engine calls below; a
        // callback run during one of them would otherwise block on it.
        std::lock_guard<std::mutex> lock(file.mutex);
        EXPECT_EQ(file.stamps, expected);
        EXPECT_EQ(std::count(file.atEnd.begin(), file.atEnd.end(), true), 0);
        int ends = 0;
        for (const auto &m : file.messages) {
            if (m.first != RY_MSG_FILE_END)
                continue;
            ++ends;
            // The end message carries the timestamp of the last picture shown, not the file's
            // duration.
            EXPECT_EQ(m.second, static_cast<intptr_t>(expected.back()));
        }
        EXPECT_EQ(ends, 1);
    }
    int32_t width = 0, height = 0;
    EXPECT_EQ(RY_GetPictureSize(port, &width, &height), RY_OK);
    EXPECT_EQ(RY_Refresh(port), RY_OK);
    const std::string shot = dir.file("last.png");
    // The path travels as an integer holding its address, so shot has to stay alive during the
    // call. The snapshot is taken after the end, which shows that the last picture is still held.
    EXPECT_EQ(RY_Snapshot(port, reinterpret_cast<intptr_t>(shot.c_str()), 0), RY_OK);
    const RgbPicture last = readImage(shot);
    // Compared with a small tolerance and not for equality, against the plain decode of the
    // picture with the last timestamp; an earlier picture kept by mistake would not be the one
    // compared.
    EXPECT_LT(meanDifference(last, plainDecodePicture(path, expected.back())), 1.5);
    EXPECT_EQ(RY_CloseRecFile(port), RY_OK);
}

// An output slower than the file's pace at 16/1 (a draw callback of 120 ms
// per picture against 2.5 ms between pictures): pictures it cannot show are
// presented without being drawn, none is left out of the decode callback.
TEST(FilePlayback, ASlowOutputSkipsShowingNotPictures) {
    MediaSpec spec = recordFileSpec(RY_CODER_H264, Container::Ts, 2, false);
    spec.frames = 60;
    TempDir dir;
    const std::string path = dir.file("slow.ts");
    encodeStream(spec, path);
    const std::vector<uint32_t> expected = plainDecodeTimestamps(path);

    uint32_t port = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &port), RY_OK);
    EngineFile file;
    // The callback has to be a lambda without captures to convert to a function pointer, so the
    // counter is static. It is reset because a static keeps its value when the test is repeated in
    // one process.
    static std::atomic<int> draws{0};
    draws = 0;
    const RyPlayerDrawBridge slowDraw = [](intptr_t, intptr_t, void *) {
        ++draws;
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    };
    ASSERT_EQ(RY_SetMSGCallBack(port, &EngineFile::onMessage, &file), RY_OK);
    ASSERT_EQ(RY_SetDecodeCallBack(port, &EngineFile::onDecode, &file), RY_OK);
    ASSERT_EQ(RY_SetDrawCallBack(port, slowDraw, nullptr), RY_OK);
    ASSERT_EQ(RY_SetSpeed(port, RY_SPEED_MAX), RY_OK);
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_SMOOTH), RY_OK);
    ASSERT_TRUE(file.waitMessage(RY_MSG_FILE_END));
    ASSERT_EQ(RY_CloseRecFile(port), RY_OK);
    std::lock_guard<std::mutex> lock(file.mutex);
    // Dropping happens only at the drawing stage: the decode callback still has to deliver all 60
    // stamps in order.
    EXPECT_EQ(file.stamps, expected);
    EXPECT_GE(draws.load(), 1);
    // Fewer than 60 / 2 = 30 draws. Drawing every picture would take 60 * 120 ms = 7.2 seconds,
    // while the file at 16/1 lasts about 150 ms.
    EXPECT_LT(draws.load(), static_cast<int>(expected.size()) / 2);
}

// CPU time used by the whole process, summed over its threads, so a busy engine thread shows even
// while the test thread sleeps. Only differences between two calls are of use.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// At 1/16 and paused the port's threads sleep: a second of either costs the
// process a small part of a second of CPU (a spinning thread costs all of it).
TEST(FilePlayback, SlowAndPausedPortsDoNotSpin) {
    MediaSpec spec = recordFileSpec(RY_CODER_H264, Container::Mp4, 2, true);
    // At 1/16 a picture lasts 40 * 16 = 640 ms, so 100 pictures take 64 seconds and the file
    // cannot end while it is being measured.
    spec.frames = 100;
    TempDir dir;
    const std::string path = dir.file("idle.mp4");
    encodeStream(spec, path);
    uint32_t port = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &port), RY_OK);
    EngineFile file;
    ASSERT_EQ(RY_SetDecodeCallBack(port, &EngineFile::onDecode, &file), RY_OK);
    ASSERT_EQ(RY_SetSpeed(port, RY_SPEED_MIN), RY_OK);
    ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_SMOOTH), RY_OK);
    // Reading and decoding ahead first (slow in a sanitizer build).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The order matters: the port is already playing at 1/16 for the first round, and the second
    // pauses that same port.
    for (const char *phase : {"1/16", "paused"}) {
        SCOPED_TRACE(phase);
        if (std::string(phase) == "paused") {
            ASSERT_EQ(RY_Pause(port, 1), RY_OK);
        }
        const double before = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Sleeping threads cost next to nothing; one spinning thread would use about 1 second
        // here. The limit of 0.25 leaves room for timers and a slow machine.
        EXPECT_LT(processCpuSeconds() - before, 0.25);
    }
    {
        std::lock_guard<std::mutex> lock(file.mutex);
        EXPECT_GE(file.stamps.size(), 1u);
        // About 2.5 seconds pass, which at 640 ms a picture gives some 4 or 5 pictures. Reaching
        // 12 would take about 7 seconds, so the bound fails if the slow speed is ignored.
        EXPECT_LT(file.stamps.size(), 12u);  // 40 ms pictures 16 times slower
    }
    EXPECT_EQ(RY_CloseRecFile(port), RY_OK);
}

TEST(FilePlayback, FileHandlesTakeNoFramesAndCloseOnlyAsFiles) {
    MediaSpec spec = recordFileSpec(RY_CODER_H264, Container::Raw, 0, false);
    spec.frames = 10;
    TempDir dir;
    const std::string path = dir.file("h.h264");
    encodeStream(spec, path);
    uint32_t file = 0, stream = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &file), RY_OK);
    MediaInfo info{};
    info.videoCoder = RY_CODER_H264;
    ASSERT_EQ(RY_OpenStream(&info, &stream), RY_OK);
    const uint8_t data[8] = {0, 0, 0, 1, 0x67, 0, 0, 0};
    // File and stream handles are both plain numbers, yet a valid handle of the wrong kind is
    // refused with the same status as an unknown one. None of these refusals may close or alter
    // the handle: both are closed properly further down.
    EXPECT_EQ(RY_InputData(file, data, sizeof data, &info), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_SetStreamInfo(file, &info), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseStream(file), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseRecFile(stream), RY_E_BAD_HANDLE);
    // The handle is good here and the mode is not, so the status differs from the one for a closed
    // handle below.
    EXPECT_EQ(RY_Play2(file, 0, 3), RY_E_BAD_ARGUMENT);
    RecordParams record{};
    std::snprintf(reinterpret_cast<char *>(record.words), 1024, "%s", dir.file("r.ts").c_str());
    EXPECT_EQ(RY_StartRecord(file, &record, 0), RY_E_NOT_SUPPORTED);  // its frames pass no input
    // The refusal must come before the output is created, so no empty recording is left on disk.
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.ts")));
    EXPECT_EQ(RY_CloseRecFile(file), RY_OK);
    // Closing ends the handle: a second close and a play with an accepted mode both report a bad
    // handle.
    EXPECT_EQ(RY_CloseRecFile(file), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_Play2(file, 0, 0), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseStream(stream), RY_OK);
}

// Files that cannot be played: a status each at once, a log line with the
// reason, and through the display library no object left behind.
// A raw file whose stream grows beyond the picture size bound halfway: the
// key frame beyond it is skipped (and reported), the pictures after the next
// key frame within it play on.
TEST(FilePlayback, AKeyFrameBeyondThePictureBoundIsSkippedAndTheFilePlaysOn) {
    MediaSpec spec = recordFileSpec(RY_CODER_H264, Container::Raw, 0, false);
    TempDir dir;
    const std::string part = dir.file("part.h264");
    encodeStream(spec, part);
    const std::vector<uint8_t> good = readFile(part);
    const std::string path = dir.file("grows.h264");
    // A raw stream has no index or header for the whole file, so pieces can be joined byte by
    // byte. The second copy of the good part begins with its own key frame, from which decoding
    // can start again.
    writeFile(path, {good, craftedKeyFrame({RY_CODER_H264, 16384, 8192}), good});
    uint32_t port = 0;
    ASSERT_EQ(RY_OpenRecFile(path.c_str(), &port), RY_OK);
    EngineFile file;
    ASSERT_NO_FATAL_FAILURE(file.playToEnd(port));
    {
        std::lock_guard<std::mutex> lock(file.mutex);
        // Both copies must play in full, 30 + 30 pictures; the oversized key frame in between adds
        // none.
        EXPECT_EQ(file.stamps.size(), 2u * static_cast<size_t>(spec.frames));
        // The message packs the size into one number, width in the upper 16 bits and height in the
        // lower: 16384 * 65536 + 8192 = 1073750016, which still fits a signed 32-bit value.
        const auto refused =
            std::find(file.messages.begin(), file.messages.end(),
                      std::pair<int32_t, intptr_t>{RY_MSG_PICTURE_TOO_LARGE, 16384 << 16 | 8192});
        EXPECT_NE(refused, file.messages.end());
    }
    EXPECT_EQ(RY_CloseRecFile(port), RY_OK);
}

TEST(FilePlayback, FilesThatCannotBePlayedAreRefusedWithTheirReason) {
    TempDir dir;
    const std::string logPath = dir.file("log.txt");
    // Set before the first open, so that the reasons are written to a file this test can read
    // back.
    setenv(RY_LOG_FILE_ENV, logPath.c_str(), 1);
    const std::string empty = dir.file("empty.mp4");
    std::ofstream(empty).close();
    const std::string text = dir.file("notes.txt");
    std::ofstream(text) << "not a video, only some words of text\n";
    const std::string audio = dir.file("sound.m4a");
    // Needs ffmpeg on the path. The result is a sound media file without a picture track, to tell
    // "no video" from "not media".
    ASSERT_EQ(
        std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440 -t 1 '" +
                     audio + "'")
                        .c_str()),
        0);
    const std::string mpeg4 = dir.file("other.avi");
    // This one does have video, but in a coder that is neither H.264 nor H.265, so it gets the
    // same status as the audio file and only the logged reason tells them apart.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120 "
                           "-frames:v 5 -c:v mpeg4 '" +
                           mpeg4 + "'")
                              .c_str()),
              0);
    MediaSpec spec = recordFileSpec(RY_CODER_H264, Container::Mp4, 0, false);
    const std::string cut = dir.file("cut.mp4");
    encodeStream(spec, cut);  // its index is at the end, so the cut loses it
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    const std::string huge = dir.file("huge.h264");
    // Here the oversized key frame is the only content, so the open itself fails; in the test
    // above, good pictures came first and the frame was skipped.
    writeFile(huge, {craftedKeyFrame({RY_CODER_H264, 16384, 8192})});

    // One refusal: the path to open, the status expected from the engine and the reason expected
    // in the log after the path.
    struct Bad {
        std::string path;
        int32_t status;
        const char *reason;
    };
    const Bad cases[] = {
        {dir.file("missing.mp4"), RY_E_FILE_NOT_FOUND, "no such file"},
        {empty, RY_E_FILE_NOT_MEDIA, "empty file"},
        {text, RY_E_FILE_NOT_MEDIA, "not a media file"},
        {cut, RY_E_FILE_NOT_MEDIA, "not a media file"},
        {dir.path(), RY_E_FILE_NOT_MEDIA, "not a regular file"},
        {audio, RY_E_FILE_NO_VIDEO, "no video stream"},
        {mpeg4, RY_E_FILE_NO_VIDEO, "video coder mpeg4"},
        {huge, RY_E_PICTURE_TOO_LARGE, "a picture of 16384x8192, beyond the size bound"},
    };
    for (const Bad &bad : cases) {
        SCOPED_TRACE(bad.path);
        // An arbitrary value that must survive the call: a failed open leaves the caller's port
        // untouched.
        uint32_t port = 77;
        EXPECT_EQ(RY_OpenRecFile(bad.path.c_str(), &port), bad.status);
        EXPECT_EQ(port, 77u);
        // Opened again for each case, as the log grows with every open. Searching for the path
        // together with the reason keeps a line from an earlier case from matching.
        std::ifstream log(logPath);
        const std::string lines((std::istreambuf_iterator<char>(log)), {});
        EXPECT_NE(lines.find(bad.path + ": " + bad.reason), std::string::npos) << lines;
        // The same file through the display library: open reports -1 and the context holds no
        // object, so this case is left without a close.
        FileHost host(bad.path);
        EXPECT_EQ(host.open(), -1);
        EXPECT_EQ(host.context()->object, nullptr);
    }
    // The environment belongs to the process, so later tests would otherwise go on logging to this
    // test's file.
    unsetenv(RY_LOG_FILE_ENV);
    uint32_t port = 0;
    EXPECT_EQ(RY_OpenRecFile(nullptr, &port), RY_E_BAD_ARGUMENT);
    // The cut file alone would give RY_E_FILE_NOT_MEDIA, so this status shows that the missing
    // port pointer is what gets reported.
    EXPECT_EQ(RY_OpenRecFile(cut.c_str(), nullptr), RY_E_BAD_ARGUMENT);
}

}  // namespace
}  // namespace rytest
