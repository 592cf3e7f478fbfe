// Bad input and faults of both kinds of record: refused paths, handles of
// the wrong kind or closed, frames a record cannot take, a full disk, a
// process killed while it records, calls from inside callbacks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "RecordFixture.h"

namespace recordt {
namespace {

using Clock = std::chrono::steady_clock;

// The braces zero the other fields of the struct, and wordA carries the presentation time in
// milliseconds. Opening a record needs just the coder, so pts may stay 0 there.
MediaInfo videoInfo(uint16_t coder, uint32_t pts = 0) {
    MediaInfo info{};
    info.videoCoder = coder;
    info.wordA = pts;
    return info;
}

using vizt::OpenPort;

// Encoded and decoded once, at the first call, then shared by the tests as a constant. A test that
// has to alter frames takes a copy, as KeptFromTheFirstKeyFrame does.
const TimedStream &h264() {
    static const TimedStream stream = timedStream(rytest::encoderDefaults(96, 320, 240, 40, 10, 0));
    return stream;
}

// make gets a fresh directory, may put something into it first, and returns the path to try. It is
// a plain function pointer, so the lambdas in the table can capture nothing.
struct PathCase {
    const char *name;
    std::string (*make)(const rytest::TempDir &dir);
    int32_t status;
};

// The expected status depends on how far a path gets: RY_E_RECORD_PATH when the name itself is
// refused, RY_E_RECORD_CREATE when the name is fine but no file can be made there,
// RY_E_RECORD_EXISTS when something already bears the name.
const PathCase kPathCases[] = {
    {"unknown extension", [](const rytest::TempDir &d) { return d.file("record.avi"); },
     RY_E_RECORD_PATH},
    {"no extension", [](const rytest::TempDir &d) { return d.file("record"); }, RY_E_RECORD_PATH},
    {"only an extension", [](const rytest::TempDir &d) { return d.file(".ts"); }, RY_E_RECORD_PATH},
    {"empty path", [](const rytest::TempDir &) { return std::string(); }, RY_E_RECORD_PATH},
    {"missing folder", [](const rytest::TempDir &d) { return d.file("none/record.ts"); },
     RY_E_RECORD_CREATE},
    {"unwritable folder", [](const rytest::TempDir &) { return std::string("/proc/record.mkv"); },
     RY_E_RECORD_CREATE},
    {"a folder",
     [](const rytest::TempDir &d) {
         ::mkdir(d.file("folder.mp4").c_str(), 0755);
         // The name ends in an accepted extension, so it is the folder in the way that has to
         // cause the refusal, not the name.
         return d.file("folder.mp4");
     },
     RY_E_RECORD_EXISTS},
    {"an existing file",
     [](const rytest::TempDir &d) {
         // The temporary stream is closed at the end of this statement, so the four bytes are in
         // the file before the path is handed out.
         std::ofstream(d.file("kept.ts")) << "kept";
         return d.file("kept.ts");
     },
     RY_E_RECORD_EXISTS},
    {"a dangling symlink",
     [](const rytest::TempDir &d) {
         (void)::symlink(d.file("target.ts").c_str(), d.file("link.ts").c_str());
         // target.ts is never created, so a check that follows links would find nothing here. The
         // expected status holds only if the link itself counts as existing.
         return d.file("link.ts");
     },
     RY_E_RECORD_EXISTS},
};

// Each refused path gets its status from both kinds of record, and nothing
// is created or changed.
TEST(RecordPaths, RefusedPathsCreateAndChangeNothing) {
    // One port serves every case. A refused start that left a record behind would make the next
    // case answer something else, which is why each round also expects RY_StopRecord to find
    // nothing running.
    OpenPort open(96);
    open.play();
    ASSERT_EQ(open.status, RY_OK);
    for (const PathCase &c : kPathCases) {
        SCOPED_TRACE(c.name);
        rytest::TempDir dir;
        const std::string path = c.make(dir);
        const RecordParams params = recordParams(path);
        EXPECT_EQ(RY_StartRecord(open.port, &params, 0), c.status);
        const MediaInfo info = videoInfo(96);
        uint32_t handle = 0;
        EXPECT_EQ(RY_OpenStreamRecord(&params, &info, &handle), c.status);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(RY_StopRecord(open.port), RY_E_RECORD_NOT_RUNNING);
        // The RY_E_RECORD_EXISTS cases are left out because their path was put there by make. For
        // the empty path lstat fails too, so fileExists is false as well.
        if (c.status == RY_E_RECORD_PATH || c.status == RY_E_RECORD_CREATE) {
            EXPECT_FALSE(fileExists(path));
        }
    }
    rytest::TempDir dir;
    std::ofstream(dir.file("kept.ts")) << "kept";
    const RecordParams params = recordParams(dir.file("kept.ts"));
    EXPECT_EQ(RY_StartRecord(open.port, &params, 0), RY_E_RECORD_EXISTS);
    EXPECT_EQ(rytest::readFile(dir.file("kept.ts")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));

    RecordParams unterminated{};
    // 1024 bytes of 'a' fill the whole path area and leave no terminating zero, so the path has no
    // end within its bounds and must be refused rather than read further.
    std::memset(unterminated.words, 'a', 1024);
    EXPECT_EQ(RY_StartRecord(open.port, &unterminated, 0), RY_E_RECORD_PATH);
    EXPECT_EQ(RY_StartRecord(open.port, nullptr, 0), RY_E_BAD_ARGUMENT);
}

TEST(RecordHandles, StaleWrongKindAndRepeatedCallsAreRefused) {
    OpenPort open(96);
    open.play();
    rytest::TempDir dir;
    const RecordParams first = recordParams(dir.file("a.ts"));
    const RecordParams second = recordParams(dir.file("b.ts"));
    ASSERT_EQ(RY_StartRecord(open.port, &first, 0), RY_OK);
    // The second start must be refused before it touches the disk: b.ts must not appear, and the
    // first record has to stay, since the stop below still finds it.
    EXPECT_EQ(RY_StartRecord(open.port, &second, 0), RY_E_RECORD_RUNNING);
    EXPECT_FALSE(fileExists(dir.file("b.ts")));
    EXPECT_EQ(RY_StopRecord(open.port), RY_E_RECORD_EMPTY);  // no frame came: no file is left
    EXPECT_FALSE(fileExists(dir.file("a.ts")));
    // The stop above answered an error status but still ended the record, so a second stop finds
    // none.
    EXPECT_EQ(RY_StopRecord(open.port), RY_E_RECORD_NOT_RUNNING);

    const MediaInfo info = videoInfo(96);
    uint32_t record = 0;
    const RecordParams streamParams = recordParams(dir.file("c.mkv"));
    ASSERT_EQ(RY_OpenStreamRecord(&streamParams, &info, &record), RY_OK);
    // A real frame is used for the calls below, so that the handle or the one bad argument is the
    // only reason left for a refusal.
    const auto &unit = h264().units[0];
    const auto length = static_cast<int32_t>(unit.data.size());
    // Each kind of handle finds nothing among the other kind.
    EXPECT_EQ(RY_InputData(record, unit.data.data(), length, &info), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_StartRecord(record, &first, 0), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_InputRecordData(open.port, unit.data.data(), length, &info), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_CloseStreamRecord(open.port), RY_E_BAD_HANDLE);
    // Null data, zero length and null info are refused one at a time on a live handle. They must
    // not end the record: the close further down still finds it.
    EXPECT_EQ(RY_InputRecordData(record, nullptr, length, &info), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_InputRecordData(record, unit.data.data(), 0, &info), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_InputRecordData(record, unit.data.data(), length, nullptr), RY_E_BAD_ARGUMENT);
    // Flipping bit 16 leaves the low 16 bits of the live handle as they were, so a lookup that
    // compared only those would wrongly accept it.
    EXPECT_EQ(RY_InputRecordData(record ^ 0x10000u, unit.data.data(), length, &info),
              RY_E_BAD_HANDLE);
    // RY_E_RECORD_EMPTY also shows that none of the refused calls above was counted as a frame.
    EXPECT_EQ(RY_CloseStreamRecord(record), RY_E_RECORD_EMPTY);
    EXPECT_FALSE(fileExists(dir.file("c.mkv")));
    // The handle is gone although the close answered an error, so both another close and further
    // input get RY_E_BAD_HANDLE.
    EXPECT_EQ(RY_CloseStreamRecord(record), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_InputRecordData(record, unit.data.data(), length, &info), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_OpenStreamRecord(nullptr, &info, &record), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_OpenStreamRecord(&streamParams, nullptr, &record), RY_E_BAD_ARGUMENT);
    EXPECT_EQ(RY_OpenStreamRecord(&streamParams, &info, nullptr), RY_E_BAD_ARGUMENT);
    // c.mkv was removed with the empty record, so the path is free again and the coder is the only
    // thing left to refuse.
    const MediaInfo unknown = videoInfo(42);
    EXPECT_EQ(RY_OpenStreamRecord(&streamParams, &unknown, &record), RY_E_UNSUPPORTED_CODER);
}

// Frames of another coder and data that is no byte stream are refused;
// corrupt frames are taken without harm: every good frame reaches the file.
TEST(StreamRecordInput, OtherCoderRefusedCorruptFramesHarmless) {
    const TimedStream &stream = h264();
    const TimedStream h265 = timedStream(rytest::encoderDefaults(150, 320, 240, 10, 10, 0));
    for (const char *extension : {".ts", ".mkv", ".mp4"}) {
        SCOPED_TRACE(extension);
        rytest::TempDir dir;
        const std::string path = dir.file(std::string("mixed") + extension);
        const RecordParams params = recordParams(path);
        const MediaInfo open = videoInfo(96);
        uint32_t record = 0;
        ASSERT_EQ(RY_OpenStreamRecord(&params, &open, &record), RY_OK);
        // Not a byte stream at all, and a start code with noise behind it.
        std::vector<uint8_t> garbage(3000);
        // A fixed pattern, the same on each run. Neighbouring bytes differ by 221 or 222 modulo
        // 256, so two zero bytes never stand side by side and no start code can turn up by chance.
        // The first byte, for example, is (7 * 7919) >> 3 = 6929, whose low byte is 17.
        for (size_t i = 0; i < garbage.size(); ++i) {
            garbage[i] = static_cast<uint8_t>(((i + 7) * 7919u) >> 3);
        }
        std::vector<uint8_t> noise = garbage;
        // The first four bytes become 00 00 00 01, which is all that sets noise apart from
        // garbage, and it decides the answer below: noise is accepted, garbage is a bad argument.
        noise[0] = noise[1] = noise[2] = 0;
        noise[3] = 1;
        for (size_t i = 0; i < stream.units.size(); ++i) {
            const MediaInfo info = videoInfo(96, stream.pts[i]);
            ASSERT_EQ(RY_InputRecordData(record, stream.units[i].data.data(),
                                         int32_t(stream.units[i].data.size()), &info),
                      RY_OK);
            if (i == 12) {
                // One millisecond after the frame just fed lies between two presentation times, as
                // timedStream spaces them 40 ms apart. The extra input therefore never repeats a
                // timestamp of the stream.
                const MediaInfo other = videoInfo(150, stream.pts[i] + 1);
                EXPECT_EQ(RY_InputRecordData(record, h265.units[0].data.data(),
                                             int32_t(h265.units[0].data.size()), &other),
                          RY_E_RECORD_CODER);
            }
            if (i == 20 || i == 33) {
                const MediaInfo bad = videoInfo(96, stream.pts[i] + 1);
                EXPECT_EQ(RY_InputRecordData(record, garbage.data(), int32_t(garbage.size()), &bad),
                          RY_E_BAD_ARGUMENT);
                EXPECT_EQ(RY_InputRecordData(record, noise.data(), int32_t(noise.size()), &bad),
                          RY_OK);
            }
        }
        // The close has to come before the file is read back, since it finishes the file.
        EXPECT_EQ(RY_CloseStreamRecord(record), RY_OK);
        const ReadBack file = readBack(path);
        ASSERT_TRUE(file.opened);
        // Every unit fed, in order: a demuxer may cut MPEG-TS into access
        // units differently around the noise, so units are compared, not frames.
        std::vector<Bytes> fedUnits;
        std::vector<Bytes> fileUnits;
        for (size_t i = 0; i < stream.units.size(); ++i) {
            // payloadUnits leaves out parameter sets and delimiters, so it does not matter whether
            // a container keeps them in the frames or in its header. Garbage and the H.265 frame
            // were refused and are not expected in the file.
            for (auto &unit : payloadUnits(stream.units[i].data, 96, false)) {
                fedUnits.push_back(std::move(unit));
            }
            if (i == 20 || i == 33) {
                for (auto &unit : payloadUnits(noise, 96, false)) {
                    fedUnits.push_back(std::move(unit));
                }
            }
        }
        for (const ReadPacket &packet : file.video) {
            // Matroska and MP4 store a length before each unit and MPEG-TS a start code;
            // lengthPrefixed picks the way of splitting from the format the demuxer reported.
            for (auto &unit : payloadUnits(packet.data, 96, lengthPrefixed(file))) {
                fileUnits.push_back(std::move(unit));
            }
        }
        // The separate count tells how many units are missing or extra, while the comparison below
        // fails without printing every byte.
        EXPECT_EQ(fileUnits.size(), fedUnits.size());
        EXPECT_TRUE(fileUnits == fedUnits);
    }
}

// A stream that sent its parameter sets once: a record started two groups
// of pictures later still starts decodable.
TEST(PortRecordParameterSets, KeptFromTheFirstKeyFrame) {
    // A copy, because h264() is shared with the other tests.
    TimedStream stream = h264();
    // Starting at 1 leaves unit 0 its parameter sets, the only ones the stream then carries. Units
    // that are not key frames stay as they are.
    for (size_t i = 1; i < stream.units.size(); ++i) {
        if (!stream.units[i].keyFrame) {
            continue;
        }
        // Keep only the units after the parameter sets (SPS 7, PPS 8).
        std::vector<uint8_t> stripped;
        const auto units = payloadUnits(stream.units[i].data, 96, false);
        for (const auto &unit : units) {
            // payloadUnits returns units without their start codes, so each gets one back; without
            // it the frame would no longer be a byte stream.
            stripped.insert(stripped.end(), {0, 0, 0, 1});
            stripped.insert(stripped.end(), unit.begin(), unit.end());
        }
        stream.units[i].data = stripped;
    }
    for (const char *extension : {".ts", ".mkv", ".mp4"}) {
        SCOPED_TRACE(extension);
        rytest::TempDir dir;
        const std::string path = dir.file(std::string("once") + extension);
        const MediaInfo info = vizt::streamInfo(96);
        uint32_t port = 0;
        ASSERT_EQ(RY_OpenStream(&info, &port), RY_OK);
        ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
        for (size_t i = 0; i < stream.units.size(); ++i) {
            // The record starts just before unit 25 is fed, after the port has seen units 0 to 24.
            if (i == 25) {
                const RecordParams params = recordParams(path);
                ASSERT_EQ(RY_StartRecord(port, &params, 0), RY_OK);
            }
            ASSERT_EQ(feedFrame(port, stream.units[i], stream.pts[i], 96), RY_OK);
        }
        // Closing the port finishes its record.
        EXPECT_EQ(RY_CloseStream(port), RY_OK);
        // Units 20 to 39 are expected although the start came at 25. The file has to begin at a
        // key frame, so units 20 to 24 must come from what the port kept, and the parameter sets
        // from unit 0.
        expectFrames(readBack(path), stream, 20, 20);
    }
}

// A frame made large by a filler unit (H.264 type 12) behind it.
rytest::MediaFrame padded(const rytest::MediaFrame &unit, size_t filler) {
    // Works on a copy and appends a start code, the type 12 header, the filler bytes and the
    // closing 0x80. With 200 * 1024 bytes of filler a frame grows by 5 + 204800 + 1 = 204806
    // bytes. Filler of 0xff cannot form a start code, so it stays one unit.
    rytest::MediaFrame big = unit;
    big.data.insert(big.data.end(), {0, 0, 0, 1, 0x0c});
    big.data.insert(big.data.end(), filler, 0xff);
    big.data.push_back(0x80);
    return big;
}

// A disk slower than the stream: the port's record ends with its message
// instead of holding up the frame path, and its file is complete; the
// stream recorder answers busy instead and loses nothing.
TEST(SlowDisk, PortRecordEndsStreamRecordAnswersBusy) {
    const TimedStream &stream = h264();
    std::vector<rytest::MediaFrame> big;
    for (const auto &unit : stream.units) {
        big.push_back(padded(unit, 200 * 1024));
    }
    rytest::TempDir dir;
    {
        OpenPort open(96);
        open.play();
        // With a buffer of 256 KB there is room for one padded frame of a little over 200 KB but
        // not for two, so the buffer overflows as soon as writing falls behind feeding.
        const RecordParams params = recordParams(dir.file("slow.ts"), 0, 256);
        ASSERT_EQ(RY_StartRecord(open.port, &params, 0), RY_OK);
        // How soon the record gives up depends on the disk, so feeding stops once the message is
        // there. The wait below covers a message that arrives only after the last frame.
        for (size_t i = 0; i < big.size() && open.probe.messages(RY_MSG_RECORD_TOO_SLOW) == 0;
             ++i) {
            ASSERT_EQ(feedFrame(open.port, big[i], stream.pts[i], 96), RY_OK);
        }
        ASSERT_TRUE(open.probe.waitMessage(RY_MSG_RECORD_TOO_SLOW));
        // A record that ended by itself is still reported once: the stop answers the reason it
        // ended, not that nothing was running. Only after that is the file read back.
        EXPECT_EQ(RY_StopRecord(open.port), RY_E_BUSY);
        const ReadBack file = readBack(dir.file("slow.ts"));
        ASSERT_TRUE(file.opened);
        EXPECT_GT(file.video.size(), 0u);
        // The port plays on and records again.
        const RecordParams again = recordParams(dir.file("again.ts"));
        // No frame is fed between this start and the stop, yet RY_OK is expected and not
        // RY_E_RECORD_EMPTY. The new record must therefore be given frames that the port already
        // holds.
        EXPECT_EQ(RY_StartRecord(open.port, &again, 0), RY_OK);
        EXPECT_EQ(RY_StopRecord(open.port), RY_OK);
        EXPECT_TRUE(open.probe.waitFor([&] { return open.probe.pictures() > 0; }));
    }
    const RecordParams params = recordParams(dir.file("busy.mkv"), 0, 256);
    const MediaInfo info = videoInfo(96);
    uint32_t record = 0;
    ASSERT_EQ(RY_OpenStreamRecord(&params, &info, &record), RY_OK);
    size_t busy = 0;
    for (size_t i = 0; i < big.size(); ++i) {
        const MediaInfo frame = videoInfo(96, stream.pts[i]);
        int32_t status = RY_E_BUSY;
        // A busy answer means that nothing of the frame was taken, so the same frame is offered
        // again until the status changes. Were a busy frame kept all the same, the repeats would
        // show as extra packets in the count below.
        while ((status = RY_InputRecordData(record, big[i].data.data(), int32_t(big[i].data.size()),
                                            &frame)) == RY_E_BUSY) {
            ++busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(status, RY_OK) << i;
    }
    EXPECT_EQ(RY_CloseStreamRecord(record), RY_OK);
    EXPECT_EQ(readBack(dir.file("busy.mkv")).video.size(), big.size());
    std::printf("stream record: %zu busy answers for %zu frames\n", busy, big.size());
}

// The value 1 stands for "not called yet". Each half of the test sets it before installing its
// callback and then waits for another value. It is atomic because the callback may run on a thread
// of the engine.
std::atomic<int32_t> g_callbackStatus{1};
// The stream record that closeFromCallback is to close; 0 means there is none, or that it was
// taken already.
std::atomic<uint32_t> g_callbackHandle{0};

void stopFromCallback(intptr_t port, int32_t code, intptr_t, void *) {
    if (code == RY_MSG_FIRST_PICTURE) {
        g_callbackStatus = RY_StopRecord(static_cast<uint32_t>(port));
    }
}

void closeFromCallback(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                       void *) {
    // The exchange lets one call alone take the handle. The callback can come again for later
    // pictures, and a second close would overwrite the first status with RY_E_BAD_HANDLE.
    const uint32_t handle = g_callbackHandle.exchange(0);
    if (handle != 0) {
        g_callbackStatus = RY_CloseStreamRecord(handle);
    }
}

// From inside a callback the stop and the close return at once; the file
// is finished in the background and complete soon after.
TEST(RecordFromCallback, StopAndCloseFinishInTheBackground) {
    const TimedStream &stream = h264();
    rytest::TempDir dir;
    {
        const MediaInfo info = vizt::streamInfo(96);
        uint32_t port = 0;
        ASSERT_EQ(RY_OpenStream(&info, &port), RY_OK);
        const RecordParams params = recordParams(dir.file("stopped.mkv"));
        ASSERT_EQ(RY_StartRecord(port, &params, 0), RY_OK);
        // All 20 frames go in before the port plays, so the record already has them when the first
        // picture triggers the stop. That makes the exact count of 20 below possible.
        for (size_t i = 0; i < 20; ++i) {
            ASSERT_EQ(feedFrame(port, stream.units[i], stream.pts[i], 96), RY_OK);
        }
        g_callbackStatus = 1;
        // Set before RY_Play2, because the first picture is announced once and could otherwise
        // pass unseen.
        RY_SetMSGCallBack(port, &stopFromCallback, nullptr);
        ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
        ASSERT_TRUE(vizt::waitUntil([] { return g_callbackStatus != 1; }));
        EXPECT_EQ(g_callbackStatus, RY_OK);
        // The stop may return before the file is finished, so the file is read again and again
        // until it shows all 20 frames.
        EXPECT_TRUE(
            vizt::waitUntil([&] { return readBack(dir.file("stopped.mkv")).video.size() == 20; }));
        RY_CloseStream(port);
    }
    {
        const MediaInfo info = vizt::streamInfo(96);
        uint32_t record = 0;
        const RecordParams params = recordParams(dir.file("closed.mp4"));
        ASSERT_EQ(RY_OpenStreamRecord(&params, &info, &record), RY_OK);
        for (size_t i = 0; i < 20; ++i) {
            const MediaInfo frame = videoInfo(96, stream.pts[i]);
            ASSERT_EQ(RY_InputRecordData(record, stream.units[i].data.data(),
                                         int32_t(stream.units[i].data.size()), &frame),
                      RY_OK);
        }
        uint32_t port = 0;
        ASSERT_EQ(RY_OpenStream(&info, &port), RY_OK);
        g_callbackStatus = 1;
        // The handle must be in place before the callback is installed and the port plays, or the
        // first picture would find 0 and close nothing.
        g_callbackHandle = record;
        RY_SetDecodeCallBack(port, &closeFromCallback, nullptr);
        ASSERT_EQ(RY_Play2(port, 0, RY_PLAY_LOW_LATENCY), RY_OK);
        ASSERT_EQ(feedFrame(port, stream.units[0], stream.pts[0], 96), RY_OK);
        ASSERT_TRUE(vizt::waitUntil([] { return g_callbackStatus != 1; }));
        EXPECT_EQ(g_callbackStatus, RY_OK);
        // The handle has to be refused as soon as the close has returned, even if the file is
        // still being finished in the background.
        EXPECT_EQ(RY_InputRecordData(record, stream.units[0].data.data(), 10, &info),
                  RY_E_BAD_HANDLE);
        EXPECT_TRUE(
            vizt::waitUntil([&] { return readBack(dir.file("closed.mp4")).video.size() == 20; }));
        RY_CloseStream(port);
    }
}

// Runs the child; its standard output line by line with the time each came.
struct Child {
    // If the pipe fails, pid stays -1 and out stays null, so line() answers false and the
    // destructor does nothing.
    explicit Child(const std::vector<std::string> &args) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(RECORD_CHILD));
            for (const std::string &arg : args) {
                argv.push_back(const_cast<char *>(arg.c_str()));
            }
            // execv needs the null pointer as the end of the list. It returns only on failure, and
            // _exit then leaves the copied process without running the parent's exit handlers or
            // flushing its buffered output a second time.
            argv.push_back(nullptr);
            ::execv(RECORD_CHILD, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent had to close its own write end first: while any write end is open, reading
        // never reaches the end of the output, even after the child has died.
        out = ::fdopen(fds[0], "r");
    }
    // Ends and reaps a child that nobody waited for, so a test that leaves early through a failed
    // ASSERT leaves no process behind.
    ~Child() {
        if (out != nullptr) {
            std::fclose(out);
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Gives up to 511 characters, with the newline kept. Blocks until a line comes; at the end of
    // the output it answers false and leaves text alone.
    bool line(std::string &text) {
        char buffer[512];
        if (out == nullptr || std::fgets(buffer, sizeof buffer, out) == nullptr) {
            return false;
        }
        text = buffer;
        return true;
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The process is reaped, so its number may be given to another one. Setting -1 keeps the
        // destructor from killing that.
        pid = -1;
        return status;
    }
    pid_t pid = -1;
    FILE *out = nullptr;
};

class KilledWhileRecording : public ::testing::TestWithParam<const char *> {};

// SIGKILL mid-stream: the file opens and holds what the container keeps
// (MPEG-TS every frame fed 500 ms before the kill, Matroska and MP4 every
// frame before the last key frame fed by then).
TEST_P(KilledWhileRecording, FileHoldsWhatWasFedBeforeTheKill) {
    const std::string extension = GetParam();
    rytest::TempDir dir;
    const std::string path = dir.file("crash" + extension);
    // Made before the child starts, so that the time it takes does not delay reading the child's
    // lines.
    const TimedStream stream = timedStream(rytest::encoderDefaults(96, 320, 240, 150, 10, 0));
    std::vector<Clock::time_point> fedAt;
    Clock::time_point killedAt;
    {
        Child child({"crash", path});
        ASSERT_GT(child.pid, 0);
        std::string text;
        while (fedAt.size() < 75 && child.line(text)) {
            // Each line stands for one frame fed. The time is taken on reading, never earlier than
            // the child wrote it, so a delay can only lower the number of frames counted as old
            // enough.
            fedAt.push_back(Clock::now());
        }
        ASSERT_EQ(fedAt.size(), 75u);
        killedAt = Clock::now();
        ::kill(child.pid, SIGKILL);
        // A status that shows a signal proves the child was still running when killed and did not
        // finish its file in the normal way.
        const int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    size_t safe = 0;  // frames fed 500 ms before the kill
    while (safe < fedAt.size() && fedAt[safe] <= killedAt - std::chrono::milliseconds(500)) {
        ++safe;
    }
    size_t expected = safe;
    if (extension != ".ts") {
        // With safe at 62 and unit 60 the last key frame before it, the loop stops at expected =
        // 61, and the step below makes it 60: frames 0 to 59 must be in the file. The test for 0
        // keeps the unsigned value from wrapping.
        while (expected > 0 && !stream.units[expected - 1].keyFrame) {
            --expected;
        }
        expected = expected > 0 ? expected - 1 : 0;  // the frames before that key frame
    }
    // With too few frames the comparison below would prove little, so the run fails instead of
    // passing on next to nothing.
    ASSERT_GT(expected, 10u);
    const ReadBack file = readBack(path);
    ASSERT_TRUE(file.opened);
    // Later frames may have reached the file as well, so more than expected is fine; only the
    // first ones are compared.
    ASSERT_GE(file.video.size(), expected);
    for (size_t i = 0; i < expected; ++i) {
        EXPECT_EQ(payloadUnits(file.video[i].data, 96, lengthPrefixed(file)),
                  payloadUnits(stream.units[i].data, 96, false))
            << i;
    }
    EXPECT_GE(file.decodedPictures, static_cast<int>(expected));
    std::printf("%s: %zu frames fed, %zu of them 500 ms before the kill, %zu in the file\n",
                extension.c_str(), fedAt.size(), safe, file.video.size());
}

INSTANTIATE_TEST_SUITE_P(Containers, KilledWhileRecording,
                         ::testing::Values(".ts", ".mkv", ".mp4"));

// A full disk ends the port's record with its message and the stream
// record's calls with its status; the port plays on, and each file holds
// whole units only.
TEST(FullDisk, RecordsEndWithTheirStatusAndThePortPlaysOn) {
    rytest::TempDir dir;
    const std::string ts = dir.file("full.ts");
    const std::string mp4 = dir.file("full.mp4");
    constexpr long kLimit = 256 * 1024;
    Child child({"limit", ts, mp4, std::to_string(kLimit)});
    std::string text;
    // The line is read before waiting, and the exit status of 0 then shows that the child ran to
    // its end despite the full disk.
    ASSERT_TRUE(child.line(text));
    EXPECT_EQ(child.wait(), 0);
    int diskFull = 0, stop = 0, close = 0, input = 0, failures = 0, pictures = 0;
    // sscanf answers 6 only when each field was found in this order, so a changed output line
    // fails here and not as a puzzling value below.
    ASSERT_EQ(
        std::sscanf(text.c_str(), "diskFull=%d stop=%d close=%d input=%d failures=%d pictures=%d",
                    &diskFull, &stop, &close, &input, &failures, &pictures),
        6)
        << text;
    EXPECT_EQ(diskFull, 1);
    EXPECT_EQ(stop, RY_E_RECORD_DISK_FULL);
    EXPECT_EQ(close, RY_E_RECORD_DISK_FULL);
    EXPECT_EQ(input, RY_E_RECORD_DISK_FULL);
    EXPECT_GT(failures, 0);
    // As many pictures as the stream made below has frames: the failing record must not cost the
    // port a single one.
    EXPECT_EQ(pictures, 100);
    const TimedStream stream = timedStream(rytest::encoderDefaults(96, 640, 480, 100, 10, 0));
    for (const std::string &path : {ts, mp4}) {
        SCOPED_TRACE(path);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_LE(info.st_size, kLimit);
        const ReadBack file = readBack(path);
        ASSERT_TRUE(file.opened);
        ASSERT_GT(file.video.size(), 0u);
        // Fewer frames than the stream has show that the limit really cut the record short. The
        // loop then checks each one up to the last, where a half-written unit would differ.
        ASSERT_LT(file.video.size(), stream.units.size());
        for (size_t i = 0; i < file.video.size(); ++i) {
            EXPECT_EQ(payloadUnits(file.video[i].data, 96, lengthPrefixed(file)),
                      payloadUnits(stream.units[i].data, 96, false))
                << i;
        }
    }
}

// A record that fails at its start answers its status and leaves no file:
// on a disk with no room for a first block, its start fails; where the room
// ends before its first frame reached the file (an MP4 fragment, a Matroska
// cluster), its end does.
TEST(FullDisk, ARecordThatFailsAtItsStartLeavesNoFile) {
    struct Case {
        long limit;
        const char *expected;
        bool tsKept;
    };
    const Case cases[] = {
        {0, "start=-25 stop=-24 port=0 create=-1 close=0 object=0 open=-25 close=0 stream=0",
         false},
        {64 * 1024, "start=0 stop=-25 port=1 create=1 close=-25 object=0 open=0 close=-25 stream=0",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        rytest::TempDir dir;
        const std::string ts = dir.file("port.ts");
        Child child(
            {"full", ts, dir.file("object.mp4"), dir.file("stream.mkv"), std::to_string(c.limit)});
        std::string text;
        ASSERT_TRUE(child.line(text));
        EXPECT_EQ(child.wait(), 0);
        // The whole line has to match, so each status and flag is checked at once. line() keeps
        // the newline, hence the one added here.
        EXPECT_EQ(text, std::string(c.expected) + "\n");
        if (c.tsKept) {
            // Its first frames were written whole before the disk was full.
            const ReadBack file = readBack(ts);
            EXPECT_TRUE(file.opened);
            EXPECT_GT(file.video.size(), 0u);
        }
    }
}

}  // namespace
}  // namespace recordt
