// A host's shapes and fisheye views in its X window through the exports of
// libRYDisplay.so on the real engine: shapes follow window scaling, resizes
// and RyShowRect with line widths in window pixels, the host's draw callback
// sees them, and a fisheye view turns as its look-at says.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "RYDisplay.h"
#include "SharedDisplay.h"
#include "TestMedia.h"
#include "TestWindow.h"
#include "VEDAVizozuDefs.h"

namespace {

using rytest::closeTo;
using rytest::describe;
using rytest::MediaFrame;
using rytest::Rgb;
using rytest::TestWindow;
using rytest::waitUntil;

const bool registered = rytest::useSharedDisplay();

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr Rgb kRed = 0xff0000;
constexpr Rgb kWhite = 0xffffff;

const std::vector<MediaFrame> &stream() {
    static const std::vector<MediaFrame> &units =
        rytest::testStream(rytest::quadrantSpec(kWidth, kHeight, 10, 10));
    return units;
}

RyShape line(float x0, float y0, float x1, float y1, float width, uint32_t color) {
    RyShape shape{};
    shape.size = sizeof shape;
    shape.kind = RY_SHAPE_LINE;
    shape.color = color;
    shape.lineWidth = width;
    shape.pointCount = 2;
    shape.points[0] = {x0, y0};
    shape.points[1] = {x1, y1};
    return shape;
}

class ViewPlayer {
public:
    ViewPlayer(int width, int height) : window_(0, 0, width, height) {
        context_.objectType = RY_OBJECT_LIVE_STREAM;
        context_.u.stream.videoCoder = RY_CODER_H264;
        context_.u.stream.width = kWidth;
        context_.u.stream.height = kHeight;
        context_.u.stream.frameRate = 25;
    }
    ~ViewPlayer() {
        if (context_.object != nullptr) {
            RyCloseCodecObject(&context_);
        }
    }

    // Opens, sets the draw callback if there is one, the display mode and
    // the fisheye mode, plays and feeds.
    bool start(RyDrawCallback draw = nullptr, intptr_t user = 0, int32_t displayMode = 0,
               intptr_t fisheye = RY_FISHEYE_AS_SENT) {
        if (!window_.ok() || stream().empty() || RyOpenCodecObject(&context_) != 1) {
            return false;
        }
        if (draw != nullptr && RySetVideoDrawCallback(&context_, draw, user) != 0) {
            return false;
        }
        if (RySetDisplayMode(&context_, displayMode) != 0 ||
            RySetFishEyeMode(&context_, 0, fisheye) != 0) {
            return false;
        }
        PlayRecord record{};
        record.window = static_cast<uint32_t>(window_.id());
        if (RyStartPlay(&context_, &record) != 0) {
            return false;
        }
        uint32_t timestamp = 0;
        for (const MediaFrame &unit : stream()) {
            FrameHeader frame{};
            frame.coder = RY_CODER_H264;
            frame.wordA = timestamp += 40;
            frame.width = kWidth;
            frame.height = kHeight;
            frame.frameRate = 25;
            frame.data = unit.data.data();
            frame.dataLength = static_cast<int32_t>(unit.data.size());
            if (!waitUntil([&] { return RyInputData(&context_, &frame) != RY_E_BUSY; })) {
                return false;
            }
        }
        return true;
    }

    // Waits until every listed window pixel shows its colour.
    testing::AssertionResult shows(
        std::initializer_list<std::pair<std::pair<int, int>, Rgb>> expected) {
        std::string seen;
        if (waitUntil([&] {
                seen.clear();
                bool all = true;
                for (const auto &[at, colour] : expected) {
                    const Rgb actual = window_.pixel(at.first, at.second);
                    all = all && closeTo(actual, colour, 60);
                    seen += describe(actual) + " ";
                }
                return all;
            })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the window shows " << seen;
    }

    CodecContext *context() { return &context_; }
    TestWindow &window() { return window_; }

private:
    TestWindow window_;
    CodecContext context_{};
};

// A 3-pixel black line across the red quadrant at picture row 60, in a
// window twice the picture's size: at window row 120, still 3 rows thick.
TEST(WindowView, ShapesFollowScalingResizesAndTheShownPart) {
    ViewPlayer player(2 * kWidth, 2 * kHeight);
    ASSERT_TRUE(player.start());
    const RyShape black = line(20, 60, 140, 60, 3, 0xff000000u);
    ASSERT_EQ(RyPaintShape(player.context(), reinterpret_cast<intptr_t>(&black), 1), 0);
    EXPECT_TRUE(player.shows({{{160, 119}, 0},
                              {{160, 121}, 0},
                              {{160, 123}, kRed},
                              {{160, 117}, kRed},
                              {{30, 120}, kRed}}));

    player.window().resize(kWidth, kHeight);
    EXPECT_TRUE(player.shows({{{80, 60}, 0}, {{80, 63}, kRed}, {{80, 57}, kRed}}));

    // The top left quadrant, zoomed to the window: the line at row 120.
    const DisplayRect part{0, 0, 160, 120};
    ASSERT_EQ(RyShowRect(player.context(), &part), 0);
    EXPECT_TRUE(player.shows({{{160, 120}, 0}, {{160, 123}, kRed}, {{160, 117}, kRed}}));

    ASSERT_EQ(RyPaintClean(player.context()), 0);
    EXPECT_TRUE(player.shows({{{160, 120}, kRed}}));
}

struct Seen {
    std::atomic<uint32_t> pixel{0xdeadbeef};
};

void readCentre(intptr_t value, intptr_t user) {
    const auto &picture = *reinterpret_cast<const RyDrawPicture *>(value);
    uint32_t pixel;
    std::memcpy(&pixel,
                picture.pixels + static_cast<ptrdiff_t>(picture.height / 4) * picture.stride +
                    (picture.width / 4) * 4,
                4);
    reinterpret_cast<Seen *>(user)->pixel = pixel & 0xffffff;
}

TEST(WindowView, TheDrawCallbackSeesTheShapes) {
    ViewPlayer player(kWidth, kHeight);
    Seen seen;
    ASSERT_TRUE(player.start(readCentre, reinterpret_cast<intptr_t>(&seen)));
    EXPECT_TRUE(waitUntil([&] { return closeTo(seen.pixel, kRed); }));
    RyShape box = line(0, 0, 0, 0, 1, 0xff00ffffu);
    box.kind = RY_SHAPE_RECTANGLE;
    box.flags = RY_SHAPE_FILLED;
    box.points[0] = {70, 50};
    box.points[1] = {90, 70};
    ASSERT_EQ(RyPaintShape(player.context(), reinterpret_cast<intptr_t>(&box), 3), 0);
    EXPECT_TRUE(waitUntil([&] { return closeTo(seen.pixel, 0x00ffff, 8); }));
    EXPECT_TRUE(player.shows({{{80, 60}, 0x00ffff}}));
}

// The quadrant picture as a wall camera's: looking up and left shows the
// red quadrant, down and right the white one. The display library answers
// 0 for these calls, also for values the engine refuses.
TEST(WindowView, AFisheyeViewTurnsWithItsLookAt) {
    ViewPlayer player(kWidth, kHeight);
    ASSERT_TRUE(player.start());
    ASSERT_EQ(RySetFishEyeMode(player.context(), 12345, RY_FISHEYE_SINGLE | RY_FISHEYE_WALL), 0);
    LookAtParams view{{-30, 30, 40, 0, 0}};
    ASSERT_EQ(RySetFisheyeLookAt(player.context(), 0, &view), 0);
    EXPECT_TRUE(player.shows({{{160, 120}, kRed}}));
    view = LookAtParams{{30, -30, 40, 0, 0}};
    ASSERT_EQ(RySetFisheyeLookAt(player.context(), 0, &view), 0);
    EXPECT_TRUE(player.shows({{{160, 120}, kWhite}}));

    EXPECT_EQ(RySetFishEyeMode(player.context(), 0, 99), 0);
    EXPECT_EQ(RySetFisheyeLookAt(player.context(), 77, &view), 0);
    EXPECT_EQ(RySetFisheyeLookAt(player.context(), 0, nullptr), -1);
    EXPECT_EQ(RyPaintShape(player.context(), 0, 1), 0);
    EXPECT_TRUE(player.shows({{{160, 120}, kWhite}}));  // nothing changed

    ASSERT_EQ(RySetFishEyeMode(player.context(), 0, RY_FISHEYE_AS_SENT), 0);
    EXPECT_TRUE(player.shows({{{80, 60}, kRed}, {{240, 180}, kWhite}}));
}

// Where the draw callback says the picture lies.
struct Placement {
    std::atomic<int32_t> left{-1}, top{-1}, width{-1}, height{-1};
};

void readPlacement(intptr_t value, intptr_t user) {
    const auto &picture = *reinterpret_cast<const RyDrawPicture *>(value);
    auto &placed = *reinterpret_cast<Placement *>(user);
    placed.left = picture.pictureLeft;
    placed.top = picture.pictureTop;
    placed.width = picture.pictureWidth;
    placed.height = picture.pictureHeight;
}

// In a 16:9 window a panorama keeps equal angles per pixel between black
// bars (a ceiling camera's 360 x 90 degrees 4:1, a wall camera's 180 x 90
// 2:1, two 180 x 90 strips 1:1), unless stretched; the views are made for
// the window's shape and fill it.
TEST(WindowView, PanoramasKeepEqualAnglesPerPixelBetweenBars) {
    struct Case {
        const char *name;
        intptr_t fisheye;
        int32_t displayMode;
        int32_t left, top, width, height;  // in the 640 x 360 window
    };
    const Case cases[] = {
        {"ceiling panorama", RY_FISHEYE_PANORAMA, 0, 0, 100, 640, 160},
        {"table panorama", RY_FISHEYE_PANORAMA | RY_FISHEYE_TABLE, 0, 0, 100, 640, 160},
        {"wall panorama", RY_FISHEYE_PANORAMA | RY_FISHEYE_WALL, 0, 0, 20, 640, 320},
        {"dual panorama", RY_FISHEYE_DUAL_PANORAMA, 0, 140, 0, 360, 360},
        {"wall dual panorama", RY_FISHEYE_DUAL_PANORAMA | RY_FISHEYE_WALL, 0, 140, 0, 360, 360},
        {"stretched panorama", RY_FISHEYE_PANORAMA, RY_DISPLAY_STRETCH, 0, 0, 640, 360},
        {"quad", RY_FISHEYE_QUAD, 0, 0, 0, 640, 360},
        {"single view", RY_FISHEYE_SINGLE, 0, 0, 0, 640, 360},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewPlayer player(640, 360);
        Placement placed;
        ASSERT_TRUE(player.start(readPlacement, reinterpret_cast<intptr_t>(&placed), c.displayMode,
                                 c.fisheye));
        EXPECT_TRUE(waitUntil([&] { return placed.width == c.width && placed.height == c.height; }))
            << placed.width << "x" << placed.height;
        EXPECT_EQ(placed.left, c.left);
        EXPECT_EQ(placed.top, c.top);
        // The bars are black in the window.
        if (c.top > 0) {
            EXPECT_TRUE(player.shows({{{320, c.top / 2}, 0}, {{320, 359 - c.top / 2}, 0}}));
        }
        if (c.left > 0) {
            EXPECT_TRUE(player.shows({{{c.left / 2, 180}, 0}, {{639 - c.left / 2, 180}, 0}}));
        }
    }
}

}  // namespace
