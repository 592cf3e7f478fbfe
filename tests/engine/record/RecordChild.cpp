// A process that records, for the tests that must end it or limit it:
//   record_child crash PATH      plays and records a port at the stream's
//                                pace, printing "fed N KEY" after each frame,
//                                until it is killed
//   record_child limit TS MP4    under a file size limit (SIGXFSZ ignored)
//                                records a port into TS and a stream record
//                                into MP4, then prints what the calls answered
//   record_child full PORT OBJECT STREAM BYTES
//                                under a file size limit starts a port record,
//                                a record object and a stream record, then
//                                prints what the calls answered and which
//                                files are there
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "RecordFixture.h"

namespace {

using recordt::recordParams;

int crash(const std::string &path) {
    const recordt::TimedStream stream =
        recordt::timedStream(rytest::encoderDefaults(96, 320, 240, 150, 10, 0));
    const MediaInfo info = vizt::streamInfo(96);
    uint32_t port = 0;
    if (RY_OpenStream(&info, &port) != RY_OK || RY_Play2(port, 0, RY_PLAY_LOW_LATENCY) != RY_OK) {
        return 2;
    }
    const RecordParams params = recordParams(path);
    if (RY_StartRecord(port, &params, 0) != RY_OK) {
        return 3;
    }
    auto next = std::chrono::steady_clock::now();
    for (size_t i = 0; i < stream.units.size(); ++i) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(40);
        if (recordt::feedFrame(port, stream.units[i], stream.pts[i], 96) != RY_OK) {
            return 4;
        }
        std::printf("fed %zu %d\n", i, stream.units[i].keyFrame ? 1 : 0);
        std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));  // the parent kills before this ends
    return 0;
}

struct Messages {
    static void onMessage(intptr_t, int32_t code, intptr_t, void *user) {
        if (code == RY_MSG_RECORD_DISK_FULL) {
            static_cast<Messages *>(user)->diskFull = true;
        }
    }
    static void onDecode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *,
                         void *user) {
        ++static_cast<Messages *>(user)->pictures;
    }
    std::atomic<bool> diskFull{false};
    std::atomic<int> pictures{0};
};

// A full disk as a process meets it: writes past `bytes` fail with EFBIG,
// and the signal that would end the process is ignored.
bool limitFiles(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileLimit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &fileLimit) == 0;
}

int limit(const std::string &tsPath, const std::string &mp4Path, rlim_t bytes) {
    const recordt::TimedStream stream =
        recordt::timedStream(rytest::encoderDefaults(96, 640, 480, 100, 10, 0));
    if (!limitFiles(bytes)) {
        return 2;
    }
    const MediaInfo info = vizt::streamInfo(96);
    uint32_t port = 0;
    Messages messages;
    if (RY_OpenStream(&info, &port) != RY_OK) {
        return 3;
    }
    RY_SetMSGCallBack(port, &Messages::onMessage, &messages);
    RY_SetDecodeCallBack(port, &Messages::onDecode, &messages);
    RY_Play2(port, 0, RY_PLAY_LOW_LATENCY);
    const RecordParams tsParams = recordParams(tsPath);
    const RecordParams mp4Params = recordParams(mp4Path);
    uint32_t record = 0;
    if (RY_StartRecord(port, &tsParams, 0) != RY_OK ||
        RY_OpenStreamRecord(&mp4Params, &info, &record) != RY_OK) {
        return 4;
    }
    int32_t lastInput = RY_OK;
    int inputFailures = 0;
    for (size_t i = 0; i < stream.units.size(); ++i) {
        if (recordt::feedFrame(port, stream.units[i], stream.pts[i], 96) != RY_OK) {
            return 5;
        }
        MediaInfo frame{};
        frame.videoCoder = 96;
        frame.wordA = stream.pts[i];
        int32_t status = RY_E_BUSY;
        while (status == RY_E_BUSY) {
            status = RY_InputRecordData(record, stream.units[i].data.data(),
                                        int32_t(stream.units[i].data.size()), &frame);
        }
        if (status != RY_OK) {
            lastInput = status;
            ++inputFailures;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!messages.diskFull || messages.pictures < 100) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int32_t stopped = RY_StopRecord(port);
    const int32_t closed = RY_CloseStreamRecord(record);
    std::printf("diskFull=%d stop=%d close=%d input=%d failures=%d pictures=%d\n",
                messages.diskFull ? 1 : 0, stopped, closed, lastInput, inputFailures,
                messages.pictures.load());
    std::fflush(stdout);
    RY_CloseStream(port);
    return 0;
}

// Under a file size limit (SIGXFSZ ignored), starts a port record, opens a
// record object and a stream record, feeds them, and prints what each call
// answered and whether its file is there.
int full(const std::string &portPath, const std::string &objectPath, const std::string &streamPath,
         rlim_t bytes) {
    const recordt::TimedStream stream =
        recordt::timedStream(rytest::encoderDefaults(96, 1280, 720, 30, 10, 0));
    if (!limitFiles(bytes)) {
        return 2;
    }
    const MediaInfo info = vizt::streamInfo(96);
    uint32_t port = 0;
    if (RY_OpenStream(&info, &port) != RY_OK || RY_Play2(port, 0, RY_PLAY_LOW_LATENCY) != RY_OK) {
        return 3;
    }
    const RecordParams portParams = recordParams(portPath);
    const int32_t started = RY_StartRecord(port, &portParams, 0);
    CodecContext context{};
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder = RY_CODER_H264;
    const RecordParams objectParams = recordParams(objectPath);
    const int32_t created = RyCreateRecordObject(&context, &objectParams);
    const RecordParams streamParams = recordParams(streamPath);
    uint32_t record = 0;
    const int32_t opened = RY_OpenStreamRecord(&streamParams, &info, &record);
    for (size_t i = 0; i < stream.units.size(); ++i) {
        (void)recordt::feedFrame(port, stream.units[i], stream.pts[i], 96);
        if (created == 1) {
            FrameHeader header{};
            header.frameKind = (stream.units[i].keyFrame ? 1u : 2u) << 2;
            header.coder = RY_CODER_H264;
            header.wordA = stream.pts[i];
            header.data = stream.units[i].data.data();
            header.dataLength = int32_t(stream.units[i].data.size());
            while (RyInputRecordData(&context, &header) == RY_E_BUSY) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (opened == RY_OK) {
            MediaInfo frame{};
            frame.videoCoder = 96;
            frame.wordA = stream.pts[i];
            while (RY_InputRecordData(record, stream.units[i].data.data(),
                                      int32_t(stream.units[i].data.size()), &frame) == RY_E_BUSY) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    const int32_t stopped = RY_StopRecord(port);
    const int32_t objectClosed = created == 1 ? RyCloseRecordObject(&context) : 0;
    const int32_t closed = opened == RY_OK ? RY_CloseStreamRecord(record) : 0;
    std::printf(
        "start=%d stop=%d port=%d create=%d close=%d object=%d open=%d close=%d stream=%d\n",
        started, stopped, recordt::fileExists(portPath) ? 1 : 0, created, objectClosed,
        recordt::fileExists(objectPath) ? 1 : 0, opened, closed,
        recordt::fileExists(streamPath) ? 1 : 0);
    std::fflush(stdout);
    RY_CloseStream(port);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "crash") == 0) {
        return crash(argv[2]);
    }
    if (argc == 5 && std::strcmp(argv[1], "limit") == 0) {
        return limit(argv[2], argv[3], std::stoul(argv[4]));
    }
    if (argc == 6 && std::strcmp(argv[1], "full") == 0) {
        return full(argv[2], argv[3], argv[4], std::stoul(argv[5]));
    }
    std::fprintf(stderr,
                 "usage: record_child crash PATH | limit TS MP4 BYTES | full PORT OBJECT STREAM "
                 "BYTES\n");
    return 1;
}
