// The engine at the process's limits: every port slot taken, no descriptor
// left, a file size limit (a full disk). Each answers its documented status,
// keeps playing and leaks nothing. The rlimit cases run in a child process,
// so that the limits never reach another test.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostStream.h"
#include "LogUtility.h"
#include "ProcessFigures.h"
#include "RYDisplay.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"

namespace {

using rytest::HostStream;
using rytest::MediaSpec;
using rytest::TempDir;

const MediaSpec kSpec{};

std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *entry = readdir(d)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        closedir(d);
    }
    return names;
}

std::string contentOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// In the child: a failed check ends it with a reason GoogleTest shows.
#define CHILD_CHECK(condition)                                       \
    do {                                                             \
        if (!(condition)) {                                          \
            std::fprintf(stderr, "child: failed: %s\n", #condition); \
            std::_Exit(1);                                           \
        }                                                            \
    } while (0)

// A stream that plays headless and has shown `count` pictures.
bool showPictures(HostStream &stream, size_t count) {
    if (stream.open() != 1 || !stream.attach() || stream.play() != 0)
        return false;
    const auto &frames = rytest::testStream(kSpec);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (stream.feed(frames[i], rytest::timestampOf(kSpec, static_cast<int>(i))) != 0) {
            return false;
        }
    }
    return stream.waitPositions(count);
}

void setSoftLimit(int resource, rlim_t value) {
    rlimit limit{};
    getrlimit(resource, &limit);
    limit.rlim_cur = value;
    CHILD_CHECK(setrlimit(resource, &limit) == 0);
}

TEST(PortTableLimit, FullTableAnswersTooManyAndLogsWhy) {
    TempDir dir;
    const std::string log = dir.file("engine.log");
    setenv(RY_LOG_FILE_ENV, log.c_str(), 1);
    MediaInfo info{};
    info.videoCoder = RY_CODER_H264;
    info.frameRate = 25;
    std::vector<uint32_t> ports;
    int32_t status = RY_OK;
    while (ports.size() <= RY_MAX_PORTS) {
        uint32_t port = 0;
        status = RY_OpenStream(&info, &port);
        if (status != RY_OK)
            break;
        ports.push_back(port);
    }
    EXPECT_EQ(status, RY_E_TOO_MANY);
    EXPECT_EQ(ports.size(), static_cast<size_t>(RY_MAX_PORTS));

    // The display library folds it into its own failure; the log keeps why.
    HostStream stream(kSpec);
    testing::internal::CaptureStdout();
    EXPECT_EQ(stream.open(), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stream.context()->object, nullptr);
    const std::string lines = contentOf(log);
    size_t refusals = 0;
    for (size_t at = lines.find("RY_OpenStream"); at != std::string::npos;
         at = lines.find("RY_OpenStream", at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 2u) << lines;
    EXPECT_NE(lines.find("every port is in use"), std::string::npos) << lines;

    // A slot given back opens again.
    ASSERT_EQ(RY_CloseStream(ports.back()), RY_OK);
    ports.pop_back();
    testing::internal::CaptureStdout();
    EXPECT_EQ(stream.open(), 1);
    EXPECT_EQ(stream.close(), 1);
    testing::internal::GetCapturedStdout();
    for (uint32_t port : ports)
        EXPECT_EQ(RY_CloseStream(port), RY_OK);
    unsetenv(RY_LOG_FILE_ENV);
}

// No descriptor can be opened: the snapshot fails with RY_E_IO, the stream
// plays on, and once descriptors are back the snapshot works and none is
// left open.
void snapshotWithoutDescriptors(const std::string &dir) {
    HostStream stream(kSpec);
    CHILD_CHECK(showPictures(stream, 5));
    const auto before = soak::readProcessFigures();
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    const int lowest = open("/dev/null", O_RDONLY);  // the lowest free number: the limit
    CHILD_CHECK(lowest > 0);
    close(lowest);
    setSoftLimit(RLIMIT_NOFILE, static_cast<rlim_t>(lowest));

    const std::string path = dir + "/shot.png";
    CHILD_CHECK(RySnapshot(stream.context(), reinterpret_cast<intptr_t>(path.c_str()), 0) ==
                RY_E_IO);
    const size_t shown = stream.positionCount();
    const auto &frames = rytest::testStream(kSpec);
    for (size_t i = 0; i < frames.size(); ++i) {
        CHILD_CHECK(
            stream.feed(frames[i], 10000 + rytest::timestampOf(kSpec, static_cast<int>(i))) == 0);
    }
    CHILD_CHECK(stream.waitPositions(shown + 5));

    setSoftLimit(RLIMIT_NOFILE, saved.rlim_cur);
    CHILD_CHECK(filesIn(dir).empty());
    CHILD_CHECK(RySnapshot(stream.context(), reinterpret_cast<intptr_t>(path.c_str()), 0) == 0);
    CHILD_CHECK(filesIn(dir) == std::vector<std::string>{"shot.png"});
    CHILD_CHECK(soak::readProcessFigures().descriptors == before.descriptors);
    CHILD_CHECK(stream.close() == 1);
    std::_Exit(0);
}

// Writes are cut at a few bytes, as on a full disk: the snapshot fails with
// RY_E_IO, leaves the image that was there untouched and no part file.
void snapshotOnFullDisk(const std::string &dir) {
    HostStream stream(kSpec);
    CHILD_CHECK(showPictures(stream, 1));
    const std::string path = dir + "/shot.jpg";
    {
        std::ofstream old(path);
        old << "the previous picture";
    }
    CHILD_CHECK(signal(SIGXFSZ, SIG_IGN) != SIG_ERR);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    setSoftLimit(RLIMIT_FSIZE, 64);
    for (const char *name : {"/shot.jpg", "/new.png", "/new.bmp"}) {
        const std::string target = dir + name;
        CHILD_CHECK(RySnapshot(stream.context(), reinterpret_cast<intptr_t>(target.c_str()), 0) ==
                    RY_E_IO);
    }
    CHILD_CHECK(contentOf(path) == "the previous picture");
    CHILD_CHECK(filesIn(dir) == std::vector<std::string>{"shot.jpg"});

    setSoftLimit(RLIMIT_FSIZE, saved.rlim_cur);
    CHILD_CHECK(RySnapshot(stream.context(), reinterpret_cast<intptr_t>(path.c_str()), 0) == 0);
    CHILD_CHECK(contentOf(path).size() > 64);
    CHILD_CHECK(stream.close() == 1);
    std::_Exit(0);
}

TEST(ProcessLimits, SnapshotWithoutDescriptorsAnswersIoError) {
    // Made before the fork: the child has only the main thread and no ffmpeg run.
    rytest::testStream(kSpec);
    TempDir dir;
    EXPECT_EXIT(snapshotWithoutDescriptors(dir.path()), testing::ExitedWithCode(0), "");
}

TEST(ProcessLimits, SnapshotOnFullDiskAnswersIoErrorAndKeepsTheOldImage) {
    rytest::testStream(kSpec);
    TempDir dir;
    EXPECT_EXIT(snapshotOnFullDisk(dir.path()), testing::ExitedWithCode(0), "");
}

}  // namespace
