// The window system failing under playing ports: a window destroyed, the X
// server killed and started again. The ports play on headless, a later play
// on the lost window answers RY_E_NO_DISPLAY, and one on a window of the new
// server shows the picture. Each test has a private Xvfb of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "HostStream.h"
#include "ProcessFigures.h"
#include "RYDisplay.h"
#include "TestWindow.h"
#include "VEDAVizozuDefs.h"
#include "XvfbServer.h"

namespace {

using rytest::closeTo;
using rytest::HostStream;
using rytest::kQuadrantColours;
using rytest::MediaFrame;
using rytest::MediaSpec;
using rytest::TestWindow;
using rytest::waitUntil;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
const MediaSpec kSpec{RY_CODER_H264, kWidth, kHeight, 40, 10};

const std::vector<MediaFrame> &frames() {
    return rytest::testStream(rytest::quadrantSpec(kWidth, kHeight, kSpec.frames, kSpec.gop));
}

// Window 0 plays headless. The tests also call this on a port that already plays, to move it to
// another window without a stop in between.
int32_t playInto(HostStream &stream, Window window) {
    PlayRecord record{};
    record.window = static_cast<uint32_t>(window);
    return RyStartPlay(stream.context(), &record);
}

// Feeds every frame from `first` on; true when each was taken.
bool feedFrom(HostStream &stream, size_t first, uint32_t &timestamp) {
    for (size_t i = first; i < frames().size(); ++i) {
        // Keeps the answer of the last try: RY_E_BUSY is tried again until waitUntil gives up, any
        // other status ends the wait, and only 0 counts as taken.
        int32_t status = RY_E_BUSY;
        if (!waitUntil(
                [&] { return (status = stream.feed(frames()[i], timestamp)) != RY_E_BUSY; }) ||
            status != 0) {
            return false;
        }
        // Moves on only for a unit that was taken, and in the caller's variable, so a stream fed
        // again from unit 0 still sees rising timestamps: after 20 units from 0 the next pass
        // starts at 800.
        timestamp += 40;
    }
    return true;
}

// Samples (80, 60) and (240, 180), the middles of the top left and bottom right quarters, far from
// the edges where coding blurs the colours. It polls because a picture may reach the window after
// feed has returned.
bool showsQuadrants(TestWindow &window) {
    return waitUntil([&] {
        return closeTo(window.pixel(kWidth / 4, kHeight / 4), kQuadrantColours[0]) &&
               closeTo(window.pixel(kWidth * 3 / 4, kHeight * 3 / 4), kQuadrantColours[3]);
    });
}

class X11Faults : public testing::Test {
protected:
    void SetUp() override {
        // With an empty list feedFrom would return true without feeding anything, so the tests
        // must not go on.
        ASSERT_FALSE(frames().empty());
        testing::internal::CaptureStdout();  // the library's trace lines
    }
    // Runs also when an assertion leaves the test early; GoogleTest allows one stdout capture at a
    // time, so the next SetUp needs this one ended.
    void TearDown() override { testing::internal::GetCapturedStdout(); }
};

TEST_F(X11Faults, WindowDestroyedWhilePlaying) {
    rytest::XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    // Has to stand before the window and the stream are made, so that both go to this test's
    // server.
    rytest::DisplayOverride display(server.name());
    TestWindow window(0, 0, kWidth, kHeight);
    ASSERT_TRUE(window.ok());
    HostStream stream(kSpec);
    ASSERT_EQ(stream.open(), 1);
    ASSERT_TRUE(stream.attach());
    ASSERT_EQ(playInto(stream, window.id()), 0);
    uint32_t timestamp = 0;
    ASSERT_TRUE(feedFrom(stream, frames().size() / 2, timestamp));
    ASSERT_TRUE(showsQuadrants(window));

    // Kept because the test plays into this id again once the window is gone.
    const Window lost = window.id();
    window.destroy();
    const size_t shown = stream.positionCount();
    ASSERT_TRUE(feedFrom(stream, 0, timestamp));
    EXPECT_TRUE(stream.waitPositions(shown + 5)) << "the port stopped with its window";
    EXPECT_EQ(playInto(stream, lost), RY_E_NO_DISPLAY);
    // A refused play must leave the port usable: headless is accepted right after it.
    EXPECT_EQ(playInto(stream, 0), 0);
    const size_t headless = stream.positionCount();
    ASSERT_TRUE(feedFrom(stream, 0, timestamp));
    EXPECT_TRUE(stream.waitPositions(headless + 5));
    EXPECT_EQ(stream.close(), 1);
}

TEST_F(X11Faults, ServerKilledWhilePortsPlayThenStartedAgain) {
    constexpr int kPorts = 3;
    auto server = std::make_unique<rytest::XvfbServer>();
    ASSERT_FALSE(server->name().empty());
    std::vector<std::unique_ptr<HostStream>> streams;
    std::vector<Window> windows;
    // One clock per port, carried over from the first server to the second.
    uint32_t timestamps[kPorts] = {};
    {
        rytest::DisplayOverride display(server->name());
        for (int i = 0; i < kPorts; ++i) {
            // Only the ports stay connected: the test's own connection to a
            // server that dies would end the process in Xlib's handler.
            TestWindow window(i * 10, 0, kWidth, kHeight);
            ASSERT_TRUE(window.ok());
            windows.push_back(window.id());
            window.disconnectKeepingWindow();
            streams.push_back(std::make_unique<HostStream>(kSpec));
            ASSERT_EQ(streams[i]->open(), 1);
            ASSERT_TRUE(streams[i]->attach());
            ASSERT_EQ(playInto(*streams[i], windows[i]), 0);
            ASSERT_TRUE(feedFrom(*streams[i], frames().size() / 2, timestamps[i]));
        }
        // Every port must have shown pictures before the server goes, or the kill would not hit
        // playing ports.
        for (auto &stream : streams)
            ASSERT_TRUE(stream->waitPositions(3));

        server->stop();
        for (int i = 0; i < kPorts; ++i) {
            SCOPED_TRACE("port " + std::to_string(i));
            const size_t shown = streams[i]->positionCount();
            ASSERT_TRUE(feedFrom(*streams[i], 0, timestamps[i]));
            EXPECT_TRUE(streams[i]->waitPositions(shown + 5)) << "the port stopped with its server";
            EXPECT_EQ(playInto(*streams[i], windows[i]), RY_E_NO_DISPLAY);
        }
    }

    rytest::XvfbServer again;
    ASSERT_FALSE(again.name().empty());
    rytest::DisplayOverride display(again.name());
    // The same ports, never closed since the kill, take a window on the new server one after the
    // other; each is closed before its window goes out of scope.
    for (int i = 0; i < kPorts; ++i) {
        SCOPED_TRACE("port " + std::to_string(i));
        TestWindow window(0, 0, kWidth, kHeight);
        ASSERT_TRUE(window.ok());
        ASSERT_EQ(playInto(*streams[i], window.id()), 0);
        ASSERT_TRUE(feedFrom(*streams[i], 0, timestamps[i]));
        EXPECT_TRUE(showsQuadrants(window));
        EXPECT_EQ(streams[i]->close(), 1);
    }
}

// In the child of a death test: a failed check ends it with a reason.
#define CHILD_CHECK(condition)                                       \
    do {                                                             \
        if (!(condition)) {                                          \
            std::fprintf(stderr, "child: failed: %s\n", #condition); \
            std::_Exit(1);                                           \
        }                                                            \
    } while (0)

// No descriptor left for a connection to the server: playing into a window
// answers RY_E_NO_DISPLAY, the port plays on headless, and once descriptors
// are back the window plays and no descriptor is left over.
void playAtDescriptorLimit(Window window) {
    HostStream stream(kSpec);
    // Playing headless first means the count taken below already includes what the port itself
    // holds open.
    CHILD_CHECK(stream.open() == 1 && stream.attach() && playInto(stream, 0) == 0);
    uint32_t timestamp = 0;
    CHILD_CHECK(feedFrom(stream, 0, timestamp) && stream.waitPositions(5));
    const auto before = soak::readProcessFigures();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t saved = limit.rlim_cur;
    // The lowest free number is the limit to set: with 0 to 11 in use this gives 12, and a soft
    // limit of 12 keeps those twelve working while the next open fails.
    const int lowest = open("/dev/null", O_RDONLY);
    CHILD_CHECK(lowest > 0);
    close(lowest);
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);

    CHILD_CHECK(playInto(stream, window) == RY_E_NO_DISPLAY);
    const size_t shown = stream.positionCount();
    CHILD_CHECK(feedFrom(stream, 0, timestamp) && stream.waitPositions(shown + 5));

    // Only the soft limit was lowered, so the process may raise it again without privileges.
    limit.rlim_cur = saved;
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);
    CHILD_CHECK(soak::readProcessFigures().descriptors == before.descriptors);
    CHILD_CHECK(playInto(stream, window) == 0);
    CHILD_CHECK(stream.close() == 1);
    CHILD_CHECK(soak::readProcessFigures().descriptors == before.descriptors);
    // Ends the child without running destructors, so the window and server objects inherited from
    // the parent are not torn down here.
    std::_Exit(0);
}

TEST_F(X11Faults, PlayIntoAWindowAtTheDescriptorLimit) {
    rytest::XvfbServer server;
    ASSERT_FALSE(server.name().empty());
    rytest::DisplayOverride display(server.name());
    TestWindow window(0, 0, kWidth, kHeight);
    ASSERT_TRUE(window.ok());
    // The limit is lowered in a child process and ends with it; the parent keeps the window and
    // server alive meanwhile.
    EXPECT_EXIT(playAtDescriptorLimit(window.id()), testing::ExitedWithCode(0), "");
}

}  // namespace
