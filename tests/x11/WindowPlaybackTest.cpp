// A host plays a live stream into its X window through the exports, on the
// real engine: the picture reaches the window, fills it after a resize, shows
// the part RyShowRect selects, and carries what the host's draw callback
// drew.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "RYDisplay.h"
#include "SharedDisplay.h"
#include "TestMedia.h"
#include "TestWindow.h"
#include "VEDAVizozuDefs.h"

namespace {

using rytest::closeTo;
using rytest::describe;
using rytest::kQuadrantColours;
using rytest::MediaFrame;
using rytest::Rgb;
using rytest::TestWindow;
using rytest::waitUntil;

const bool registered = rytest::useSharedDisplay();

constexpr int kWidth = 320;
constexpr int kHeight = 240;

const std::vector<MediaFrame> &stream() {
    static const std::vector<MediaFrame> &units =
        rytest::testStream(rytest::quadrantSpec(kWidth, kHeight, 20, 10));
    return units;
}

// What a window of width x height shows at the centres of its quadrants.
struct Shown {
    Rgb colours[4];
};

Shown sample(TestWindow &window, int width, int height) {
    Shown shown{};
    for (int q = 0; q < 4; ++q) {
        shown.colours[q] = window.pixel(q % 2 == 0 ? width / 4 : width * 3 / 4,
                                        q / 2 == 0 ? height / 4 : height * 3 / 4);
    }
    return shown;
}

bool matches(const Shown &shown, const Rgb (&expected)[4]) {
    for (int q = 0; q < 4; ++q) {
        if (!closeTo(shown.colours[q], expected[q])) {
            return false;
        }
    }
    return true;
}

std::string describe(const Shown &shown) {
    std::string text;
    for (const Rgb colour : shown.colours) {
        text += describe(colour) + " ";
    }
    return text;
}

// One live stream played into one window.
class WindowPlayer {
public:
    WindowPlayer(int x, int y) : window_(x, y, kWidth, kHeight) {
        context_.objectType = 2;
        context_.u.stream.videoCoder = RY_VIDEO_CODER_H264;
        context_.u.stream.width = kWidth;
        context_.u.stream.height = kHeight;
        context_.u.stream.frameRate = 25;
    }

    ~WindowPlayer() {
        if (context_.object != nullptr) {
            RyCloseCodecObject(&context_);
        }
    }

    bool open() { return window_.ok() && !stream().empty() && RyOpenCodecObject(&context_) == 1; }

    int32_t play() { return playInto(static_cast<uint32_t>(window_.id())); }

    int32_t playInto(uint32_t window) {
        PlayRecord record{};
        record.window = window;
        return RyStartPlay(&context_, &record);
    }

    // Feeds the whole stream as a camera client does; false when a frame is
    // refused for longer than a loaded machine could explain.
    bool feed() {
        uint32_t timestamp = 0;
        for (const MediaFrame &unit : stream()) {
            FrameHeader frame{};
            frame.frameFlag = 1;
            frame.frameKind = 0;  // video
            frame.coder = RY_VIDEO_CODER_H264;
            frame.wordA = timestamp;
            frame.width = kWidth;
            frame.height = kHeight;
            frame.frameRate = 25;
            frame.data = unit.data.data();
            frame.dataLength = static_cast<int32_t>(unit.data.size());
            timestamp += 40;
            const bool taken =
                waitUntil([&] { return RyInputData(&context_, &frame) != RY_E_BUSY; });
            if (!taken) {
                return false;
            }
        }
        return true;
    }

    // Waits until the window, at its size width x height, shows `expected`.
    testing::AssertionResult waitForPicture(const Rgb (&expected)[4], int width = kWidth,
                                            int height = kHeight) {
        Shown shown{};
        if (waitUntil([&] {
                shown = sample(window_, width, height);
                return matches(shown, expected);
            })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the window shows " << describe(shown);
    }

    CodecContext &context() { return context_; }
    TestWindow &window() { return window_; }

private:
    TestWindow window_;
    CodecContext context_{};
};

// Where the picture lies in the window: x, y, width, height.
struct Placed {
    int x, y, width, height;
};

struct ResizeCase {
    int width, height;
    Placed kept;  // the picture in its own shape
};

// The 4:3 picture in windows of other shapes: bars beside, above and below.
const ResizeCase kResizes[] = {
    {640, 480, {0, 0, 640, 480}},   {640, 240, {160, 0, 320, 240}}, {320, 480, {0, 120, 320, 240}},
    {800, 300, {200, 0, 400, 300}}, {400, 600, {0, 150, 400, 300}},
};

// The colours at the centres of the quadrants of a picture placed so.
Shown sampleIn(TestWindow &window, const Placed &placed) {
    Shown shown{};
    for (int q = 0; q < 4; ++q) {
        shown.colours[q] =
            window.pixel(placed.x + (q % 2 == 0 ? placed.width / 4 : placed.width * 3 / 4),
                         placed.y + (q / 2 == 0 ? placed.height / 4 : placed.height * 3 / 4));
    }
    return shown;
}

// True when the window is black in the middle of each bar around `placed`.
bool barsAreBlack(TestWindow &window, int width, int height, const Placed &placed) {
    bool black = true;
    if (placed.x > 0) {
        black = black && closeTo(window.pixel(placed.x / 2, height / 2), 0, 0) &&
                closeTo(window.pixel(width - placed.x / 2 - 1, height / 2), 0, 0);
    }
    if (placed.y > 0) {
        black = black && closeTo(window.pixel(width / 2, placed.y / 2), 0, 0) &&
                closeTo(window.pixel(width / 2, height - placed.y / 2 - 1), 0, 0);
    }
    return black;
}

TEST(WindowPlayback, KeepsThePicturesShapeBetweenBarsAfterResizes) {
    WindowPlayer player(0, 0);
    ASSERT_TRUE(player.open());
    ASSERT_EQ(player.play(), 0);
    ASSERT_TRUE(player.feed());
    EXPECT_TRUE(player.waitForPicture(kQuadrantColours));

    // No frame follows: the resize alone redraws the last picture.
    for (const ResizeCase &c : kResizes) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        player.window().resize(c.width, c.height);
        Shown shown{};
        EXPECT_TRUE(waitUntil([&] {
            shown = sampleIn(player.window(), c.kept);
            return matches(shown, kQuadrantColours) &&
                   barsAreBlack(player.window(), c.width, c.height, c.kept);
        })) << "the picture shows "
            << describe(shown);
    }
}

TEST(WindowPlayback, StretchedViewFillsTheWindow) {
    WindowPlayer player(0, 0);
    ASSERT_TRUE(player.open());
    ASSERT_EQ(RySetDisplayMode(&player.context(), RY_PLAY_LOW_LATENCY | RY_DISPLAY_STRETCH), 0);
    ASSERT_EQ(player.play(), 0);
    ASSERT_TRUE(player.feed());
    for (const ResizeCase &c : kResizes) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        player.window().resize(c.width, c.height);
        EXPECT_TRUE(player.waitForPicture(kQuadrantColours, c.width, c.height));
    }

    // Played again without the flag, the same window shows the bars.
    const ResizeCase &last = kResizes[std::size(kResizes) - 1];
    ASSERT_EQ(RySetDisplayMode(&player.context(), RY_PLAY_LOW_LATENCY), 0);
    ASSERT_EQ(player.play(), 0);
    EXPECT_TRUE(waitUntil([&] {
        return matches(sampleIn(player.window(), last.kept), kQuadrantColours) &&
               barsAreBlack(player.window(), last.width, last.height, last.kept);
    }));
}

// The left half of the picture (red over blue) is 2:3: kept in its shape it
// stands between bars in the 4:3 window, stretched it fills it.
TEST(WindowPlayback, ShowRectPartKeepsItsShapeOrIsStretched) {
    for (const bool stretch : {false, true}) {
        SCOPED_TRACE(stretch ? "stretched" : "kept");
        WindowPlayer player(0, 0);
        ASSERT_TRUE(player.open());
        RySetDisplayMode(&player.context(), stretch ? RY_DISPLAY_STRETCH : 0);
        ASSERT_EQ(player.play(), 0);
        const DisplayRect leftHalf{0, 0, kWidth / 2, kHeight};
        ASSERT_EQ(RyShowRect(&player.context(), &leftHalf), 0);
        ASSERT_TRUE(player.feed());
        const Placed placed = stretch ? Placed{0, 0, kWidth, kHeight} : Placed{80, 0, 160, kHeight};
        const Rgb expected[4] = {kQuadrantColours[0], kQuadrantColours[0], kQuadrantColours[2],
                                 kQuadrantColours[2]};
        Shown shown{};
        EXPECT_TRUE(waitUntil([&] {
            shown = sampleIn(player.window(), placed);
            return matches(shown, expected) &&
                   barsAreBlack(player.window(), kWidth, kHeight, placed);
        })) << "the part shows "
            << describe(shown);
    }
}

TEST(WindowPlayback, RedrawsWhatAnotherWindowUncovers) {
    WindowPlayer player(0, 0);
    ASSERT_TRUE(player.open());
    ASSERT_EQ(player.play(), 0);
    ASSERT_TRUE(player.feed());
    ASSERT_TRUE(player.waitForPicture(kQuadrantColours));

    {
        TestWindow cover(0, 0, kWidth, kHeight);
        ASSERT_TRUE(cover.ok());
        const Rgb black[4] = {0, 0, 0, 0};
        ASSERT_TRUE(
            waitUntil([&] { return matches(sample(player.window(), kWidth, kHeight), black); }));
    }
    // The server clears what the cover left and reports it exposed.
    EXPECT_TRUE(player.waitForPicture(kQuadrantColours));
}

void countDraws(intptr_t, intptr_t user) {
    reinterpret_cast<std::atomic<int> *>(user)->fetch_add(1);
}

TEST(WindowPlayback, RefreshDrawsTheLastPictureAgain) {
    WindowPlayer player(0, 0);
    ASSERT_TRUE(player.open());
    std::atomic<int> draws{0};
    ASSERT_EQ(
        RySetVideoDrawCallback(&player.context(), countDraws, reinterpret_cast<intptr_t>(&draws)),
        0);
    ASSERT_EQ(player.play(), 0);
    ASSERT_TRUE(player.feed());
    ASSERT_TRUE(player.waitForPicture(kQuadrantColours));
    // Until the engine has presented every queued picture.
    int seen = -1;
    ASSERT_TRUE(waitUntil([&] {
        const int now = draws.load();
        const bool still = now == seen;
        seen = now;
        if (!still) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return still;
    }));

    // Cleared without an exposure: only the refresh brings the picture back.
    TestWindow &window = player.window();
    XClearWindow(window.display(), window.id());
    const Rgb black[4] = {0, 0, 0, 0};
    ASSERT_TRUE(matches(sample(window, kWidth, kHeight), black));
    RyRefreshWindow(&player.context());
    EXPECT_TRUE(player.waitForPicture(kQuadrantColours));
}

TEST(WindowPlayback, ShowRectSelectsThePartShown) {
    WindowPlayer player(0, 0);
    ASSERT_TRUE(player.open());
    ASSERT_EQ(player.play(), 0);
    ASSERT_TRUE(player.feed());
    ASSERT_TRUE(player.waitForPicture(kQuadrantColours));

    struct Case {
        DisplayRect rect;
        Rgb shown;  // everywhere in the window
    };
    const Case cases[] = {
        {{0, 0, kWidth / 2, kHeight / 2}, kQuadrantColours[0]},
        {{kWidth / 2, 0, kWidth, kHeight / 2}, kQuadrantColours[1]},
        {{0, kHeight / 2, kWidth / 2, kHeight}, kQuadrantColours[2]},
        {{kWidth / 2 + 20, kHeight / 2 + 20, kWidth - 20, kHeight - 20}, kQuadrantColours[3]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.shown));
        ASSERT_EQ(RyShowRect(&player.context(), &c.rect), 0);
        RyRefreshWindow(&player.context());
        const Rgb everywhere[4] = {c.shown, c.shown, c.shown, c.shown};
        EXPECT_TRUE(player.waitForPicture(everywhere));
    }

    // Null shows the whole picture again, also on pictures that follow.
    ASSERT_EQ(RyShowRect(&player.context(), nullptr), 0);
    ASSERT_TRUE(player.feed());
    EXPECT_TRUE(player.waitForPicture(kQuadrantColours));
}

struct DrawLog {
    std::atomic<int> calls{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<int> format{0};
    // Where the record says the picture lies, packed x, y, width, height
    // (a byte each, in units of 8 pixels) so that one load reads all four.
    std::atomic<uint32_t> placed{0};
};

uint32_t pack(const Placed &p) {
    return static_cast<uint32_t>((p.x / 8) << 24 | (p.y / 8) << 16 | (p.width / 8) << 8 |
                                 (p.height / 8));
}

constexpr Rgb kDrawn = 0xff00ff;
constexpr int kSquare = 40;

// Draws a square into the top left corner of the picture, as a host marks
// a detection.
void drawSquare(intptr_t value, intptr_t user) {
    auto &log = *reinterpret_cast<DrawLog *>(user);
    const auto &picture = *reinterpret_cast<const RyDrawPicture *>(value);
    log.width = picture.width;
    log.height = picture.height;
    log.format = picture.format;
    log.placed = pack(
        {picture.pictureLeft, picture.pictureTop, picture.pictureWidth, picture.pictureHeight});
    for (int y = 0; y < std::min(kSquare, picture.height); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(picture.pixels +
                                                 static_cast<ptrdiff_t>(y) * picture.stride);
        for (int x = 0; x < std::min(kSquare, picture.width); ++x) {
            row[x] = kDrawn;
        }
    }
    log.calls.fetch_add(1);
}

TEST(WindowPlayback, HostsDrawingReachesTheWindow) {
    WindowPlayer player(0, 0);
    ASSERT_TRUE(player.open());
    DrawLog log;
    ASSERT_EQ(
        RySetVideoDrawCallback(&player.context(), drawSquare, reinterpret_cast<intptr_t>(&log)), 0);
    ASSERT_EQ(player.play(), 0);
    ASSERT_TRUE(player.feed());

    // The square in the corner, the picture around it.
    TestWindow &window = player.window();
    Rgb corner = 0;
    EXPECT_TRUE(waitUntil([&] {
        corner = window.pixel(kSquare / 2, kSquare / 2);
        return closeTo(corner, kDrawn, 0);
    })) << "the corner shows "
        << describe(corner);
    EXPECT_TRUE(player.waitForPicture(kQuadrantColours));
    EXPECT_TRUE(closeTo(window.pixel(kSquare + 4, kSquare / 2), kQuadrantColours[0]));
    EXPECT_GT(log.calls.load(), 0);
    // The surface drawn on is the window's.
    EXPECT_EQ(log.width.load(), kWidth);
    EXPECT_EQ(log.height.load(), kHeight);
    EXPECT_EQ(log.format.load(), RY_PIXELS_BGRX);
}

// The draw callback's record says where the picture lies on the surface.
TEST(WindowPlayback, DrawRecordPlacesThePicture) {
    struct Case {
        const char *what;
        bool headless, stretch;
        int surfaceWidth, surfaceHeight;
        Placed placed;
    };
    const Case cases[] = {
        {"kept in its shape", false, false, 640, 240, {160, 0, 320, 240}},
        {"stretched", false, true, 640, 240, {0, 0, 640, 240}},
        {"headless", true, false, kWidth, kHeight, {0, 0, kWidth, kHeight}},
        {"headless, stretched", true, true, kWidth, kHeight, {0, 0, kWidth, kHeight}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowPlayer player(0, 0);
        ASSERT_TRUE(player.open());
        DrawLog log;
        ASSERT_EQ(
            RySetVideoDrawCallback(&player.context(), drawSquare, reinterpret_cast<intptr_t>(&log)),
            0);
        RySetDisplayMode(&player.context(), c.stretch ? RY_DISPLAY_STRETCH : 0);
        if (!c.headless) {
            player.window().resize(c.surfaceWidth, c.surfaceHeight);
        }
        ASSERT_EQ(c.headless ? player.playInto(0) : player.play(), 0);
        ASSERT_TRUE(player.feed());
        EXPECT_TRUE(waitUntil([&] {
            return log.width == c.surfaceWidth && log.height == c.surfaceHeight &&
                   log.placed == pack(c.placed);
        })) << "surface "
            << log.width << "x" << log.height << ", placed 0x" << std::hex << log.placed;
    }
}

TEST(WindowPlayback, WindowThatDoesNotExist) {
    WindowPlayer player(0, 0);
    ASSERT_TRUE(player.open());
    EXPECT_EQ(player.playInto(0x1ffffff0), RY_E_NO_DISPLAY);
    // The stream still takes frames and plays headless when asked to.
    EXPECT_EQ(player.playInto(0), 0);
    EXPECT_TRUE(player.feed());
}

TEST(WindowPlayback, SeveralStreamsInSeveralWindows) {
    constexpr int kPlayers = 4;
    std::vector<std::unique_ptr<WindowPlayer>> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<WindowPlayer>((i % 2) * 400, (i / 2) * 300));
        ASSERT_TRUE(players.back()->open());
        ASSERT_EQ(players.back()->play(), 0);
    }
    std::vector<std::thread> feeders;
    std::atomic<int> refused{0};
    for (auto &player : players) {
        feeders.emplace_back([&] {
            if (!player->feed()) {
                refused.fetch_add(1);
            }
        });
    }
    for (auto &feeder : feeders) {
        feeder.join();
    }
    EXPECT_EQ(refused.load(), 0);
    for (int i = 0; i < kPlayers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(players[i]->waitForPicture(kQuadrantColours));
    }
}

}  // namespace
