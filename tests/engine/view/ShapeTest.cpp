// On-screen shapes through the engine's calls, read back from the draw
// callback's surface of a headless port: each kind at its pixels, the
// picture's own pixels elsewhere, zoom with RY_ShowRect, a fisheye view,
// replace, remove, clean, the limit and malformed records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>

#include "LogUtility.h"
#include "ViewFixture.h"

namespace viewt {
namespace {

constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kBlue = 0xff0000ffu;

RyShape makeShape(int32_t kind, uint32_t color, std::initializer_list<RyShapePoint> points,
                  float width = 1, uint32_t flags = 0) {
    RyShape shape{};
    shape.size = sizeof shape;
    shape.kind = kind;
    shape.color = color;
    shape.flags = flags;
    shape.lineWidth = width;
    shape.pointCount = static_cast<int32_t>(points.size());
    int32_t i = 0;
    for (const RyShapePoint &p : points) {
        shape.points[i++] = p;
    }
    return shape;
}

int32_t paint(uint32_t port, const RyShape &shape, intptr_t id) {
    return RY_PaintShape(port, reinterpret_cast<intptr_t>(&shape), id);
}

// Pixels of `color` (0xRRGGBB) within a small tolerance.
bool near(uint32_t pixel, uint32_t color, int tolerance = 8) {
    for (int s = 0; s < 24; s += 8) {
        if (std::abs(static_cast<int>((pixel >> s) & 255) - static_cast<int>((color >> s) & 255)) >
            tolerance) {
            return false;
        }
    }
    return true;
}

class Shapes : public ::testing::Test {
protected:
    void SetUp() override {
        view.feed(0, 1);
        ASSERT_TRUE(view.waitDraws(0));
        plain = settled(view);
    }

    ViewPort view;
    Pixels plain;  // the picture without shapes
};

struct KindCase {
    const char *name;
    RyShape shape;
    std::vector<std::pair<int, int>> inside;   // pixels of the shape's colour
    std::vector<std::pair<int, int>> outside;  // pixels of the picture
};

TEST_F(Shapes, EachKindIsDrawnAtItsPixelsAndNowhereElse) {
    RyShape text = makeShape(RY_SHAPE_TEXT, kRed, {{300, 300}});
    text.fontSize = 40;
    std::strcpy(text.text, "HELLO");
    const KindCase cases[] = {
        {"outlined rectangle",
         makeShape(RY_SHAPE_RECTANGLE, kGreen, {{50, 50}, {150, 120}}, 4),
         {{50, 85}, {150, 85}, {100, 50}, {100, 120}},
         {{100, 85}, {40, 85}, {160, 85}}},
        {"filled rectangle",
         makeShape(RY_SHAPE_RECTANGLE, kBlue, {{150, 120}, {50, 50}}, 1, RY_SHAPE_FILLED),
         {{100, 85}, {52, 52}, {148, 118}},
         {{45, 85}, {155, 85}, {100, 125}}},
        {"line",
         makeShape(RY_SHAPE_LINE, kRed, {{20, 200}, {200, 200}}, 5),
         {{100, 198}, {100, 202}, {25, 200}},
         {{100, 206}, {100, 194}, {210, 200}}},
        {"polyline",
         makeShape(RY_SHAPE_POLYLINE, kGreen, {{20, 400}, {120, 400}, {120, 480}}, 3),
         {{70, 400}, {120, 440}},
         {{70, 440}, {20, 440}}},
        {"filled polygon",
         makeShape(RY_SHAPE_POLYGON, kBlue, {{300, 100}, {400, 100}, {350, 180}}, 1,
                   RY_SHAPE_FILLED),
         {{350, 120}, {350, 170}},
         {{310, 170}, {390, 170}, {350, 90}}},
        {"outlined polygon",
         makeShape(RY_SHAPE_POLYGON, kRed, {{300, 100}, {400, 100}, {350, 180}}, 3),
         {{350, 100}},
         {{350, 130}}},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(paint(view.port(), c.shape, 1), RY_OK);
        const Pixels shown = settled(view);
        for (const auto &[x, y] : c.inside) {
            EXPECT_TRUE(near(shown.at(x, y), c.shape.color & 0xffffff)) << x << "," << y;
        }
        for (const auto &[x, y] : c.outside) {
            EXPECT_EQ(shown.at(x, y), plain.at(x, y)) << x << "," << y;
        }
    }
    // Text: some pixels in the label's box take the colour, none left of it.
    ASSERT_EQ(paint(view.port(), text, 1), RY_OK);
    const Pixels shown = settled(view);
    int coloured = 0;
    for (int y = 260; y < 305; ++y) {
        for (int x = 300; x < 440; ++x) {
            coloured += near(shown.at(x, y), 0xff0000, 40) ? 1 : 0;
        }
        EXPECT_EQ(shown.at(290, y), plain.at(290, y));
    }
    EXPECT_GT(coloured, 200);
}

TEST_F(Shapes, AlphaBlendsWithThePicture) {
    ASSERT_EQ(
        paint(view.port(),
              makeShape(RY_SHAPE_RECTANGLE, 0x80ff0000u, {{0, 0}, {512, 512}}, 1, RY_SHAPE_FILLED),
              1),
        RY_OK);
    const Pixels shown = settled(view);
    for (const auto &[x, y] : {std::pair{100, 100}, {256, 256}, {400, 50}}) {
        const uint32_t p = plain.at(x, y);
        const uint32_t expected = ((((p >> 16) & 255) * 127 + 255 * 128) / 255) << 16 |
                                  ((((p >> 8) & 255) * 127) / 255) << 8 | ((p & 255) * 127) / 255;
        EXPECT_TRUE(near(shown.at(x, y), expected, 3))
            << std::hex << shown.at(x, y) << " " << expected;
    }
}

// Replace by id, remove by id, clean; the order of drawing is that of the
// first adding.
TEST_F(Shapes, ReplaceRemoveAndClean) {
    const uint32_t port = view.port();
    ASSERT_EQ(
        paint(port, makeShape(RY_SHAPE_RECTANGLE, kRed, {{10, 10}, {60, 60}}, 1, RY_SHAPE_FILLED),
              7),
        RY_OK);
    ASSERT_EQ(
        paint(port,
              makeShape(RY_SHAPE_RECTANGLE, kGreen, {{100, 10}, {150, 60}}, 1, RY_SHAPE_FILLED), 8),
        RY_OK);
    Pixels shown = settled(view);
    EXPECT_TRUE(near(shown.at(30, 30), 0xff0000));
    EXPECT_TRUE(near(shown.at(120, 30), 0x00ff00));

    // Shape 7 moves over shape 8's place, and stays under it.
    ASSERT_EQ(
        paint(port, makeShape(RY_SHAPE_RECTANGLE, kRed, {{90, 0}, {160, 70}}, 1, RY_SHAPE_FILLED),
              7),
        RY_OK);
    shown = settled(view);
    EXPECT_EQ(shown.at(30, 30), plain.at(30, 30));
    EXPECT_TRUE(near(shown.at(120, 30), 0x00ff00));
    EXPECT_TRUE(near(shown.at(95, 65), 0xff0000));

    RyShape remove{};
    remove.size = sizeof remove;
    remove.kind = RY_SHAPE_REMOVE;
    ASSERT_EQ(paint(port, remove, 8), RY_OK);
    EXPECT_EQ(paint(port, remove, 8), RY_E_SHAPE_ID);
    shown = settled(view);
    EXPECT_TRUE(near(shown.at(120, 30), 0xff0000));

    ASSERT_EQ(RY_PaintClean(port), RY_OK);
    shown = settled(view);
    EXPECT_EQ(shown.bytes, plain.bytes);
    EXPECT_EQ(paint(port, remove, 7), RY_E_SHAPE_ID);
}

TEST_F(Shapes, AtMostTheDocumentedNumberPerPort) {
    const uint32_t port = view.port();
    const RyShape dot = makeShape(RY_SHAPE_LINE, kRed, {{1, 1}, {2, 2}});
    for (int i = 0; i < RY_SHAPE_MAX_PER_PORT; ++i) {
        ASSERT_EQ(paint(port, dot, i), RY_OK);
    }
    EXPECT_EQ(paint(port, dot, RY_SHAPE_MAX_PER_PORT), RY_E_SHAPE_LIMIT);
    EXPECT_EQ(paint(port, dot, 5), RY_OK);  // a replacement is no new shape
    ASSERT_EQ(RY_PaintClean(port), RY_OK);
    EXPECT_EQ(paint(port, dot, RY_SHAPE_MAX_PER_PORT), RY_OK);
}

// RY_ShowRect's part: shapes keep to their picture pixels.
TEST_F(Shapes, FollowTheShownPart) {
    const int32_t part[4] = {100, 100, 356, 356};
    ASSERT_EQ(RY_ShowRect(view.port(), part), RY_OK);
    ASSERT_EQ(
        paint(view.port(),
              makeShape(RY_SHAPE_RECTANGLE, kBlue, {{140, 120}, {160, 130}}, 1, RY_SHAPE_FILLED),
              1),
        RY_OK);
    const Pixels shown = settled(view);
    ASSERT_EQ(shown.width, 256);
    EXPECT_TRUE(near(shown.at(50, 25), 0x0000ff));
    EXPECT_FALSE(near(shown.at(150 - 50, 125 - 50), 0x0000ff));
}

// In a fisheye view the shapes are drawn on the camera's picture and bend
// with it: a box on the circle's centre is at the centre of a view that
// looks along the lens axis, and gone from one that looks away.
TEST_F(Shapes, AreDrawnOnThePictureBeforeDewarping) {
    const uint32_t port = view.port();
    ASSERT_EQ(RY_SetWindowMode(port, RY_FISHEYE_SINGLE | RY_FISHEYE_WALL), RY_OK);
    const float ahead[5] = {0, 0, 90, 0, 0};
    ASSERT_EQ(RY_SetLookAtParam(port, 0, ahead), RY_OK);
    const Pixels dewarped = settled(view);
    ASSERT_EQ(
        paint(port,
              makeShape(RY_SHAPE_RECTANGLE, kGreen, {{246, 246}, {266, 266}}, 1, RY_SHAPE_FILLED),
              1),
        RY_OK);
    // Half transparent, 80 picture pixels right of the centre: 28 degrees,
    // at 256 + 256 * tan 28 = 392 in the view.
    ASSERT_EQ(paint(port,
                    makeShape(RY_SHAPE_RECTANGLE, 0x80ff0000u, {{316, 236}, {356, 276}}, 1,
                              RY_SHAPE_FILLED),
                    2),
              RY_OK);
    Pixels shown = settled(view);
    EXPECT_TRUE(near(shown.at(256, 256), 0x00ff00));
    EXPECT_FALSE(near(shown.at(256, 330), 0x00ff00));
    EXPECT_EQ(shown.at(100, 100), dewarped.at(100, 100));
    const uint32_t under = dewarped.at(392, 256);
    const uint32_t mixed = ((((under >> 16) & 255) + 255) / 2) << 16 |
                           (((under >> 8) & 255) / 2) << 8 | ((under & 255) / 2);
    EXPECT_TRUE(near(shown.at(392, 256), mixed, 14))
        << std::hex << shown.at(392, 256) << " " << mixed;
    const float right[5] = {60, 0, 60, 0, 0};
    ASSERT_EQ(RY_SetLookAtParam(port, 0, right), RY_OK);
    shown = settled(view);
    EXPECT_FALSE(near(shown.at(256, 256), 0x00ff00));
}

// A record in memory of exactly its size, so that a read beyond it shows
// under the address sanitizer.
struct Exact {
    explicit Exact(size_t size) : bytes(new uint8_t[size]) {}
    std::unique_ptr<uint8_t[]> bytes;
    intptr_t address() const { return reinterpret_cast<intptr_t>(bytes.get()); }
};

TEST_F(Shapes, MalformedRecordsAreRefusedAndLoggedAndDrawNothing) {
    const uint32_t port = view.port();
    rytest::TempDir dir;
    const std::string log = dir.file("engine.log");
    setenv(RY_LOG_FILE_ENV, log.c_str(), 1);

    const RyShape good =
        makeShape(RY_SHAPE_RECTANGLE, kRed, {{0, 0}, {512, 512}}, 1, RY_SHAPE_FILLED);
    auto with = [&](auto change) {
        RyShape s = good;
        change(s);
        return s;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RyShape cases[] = {
        with([](RyShape &s) { s.kind = 6; }),
        with([](RyShape &s) { s.kind = -1; }),
        with([](RyShape &s) { s.flags = 2; }),
        with([](RyShape &s) { s.pointCount = 3; }),
        with([](RyShape &s) {
            s.kind = RY_SHAPE_POLYLINE;
            s.pointCount = RY_SHAPE_MAX_POINTS + 1;
        }),
        with([](RyShape &s) {
            s.kind = RY_SHAPE_POLYGON;
            s.pointCount = 2;
        }),
        with([](RyShape &s) {
            s.kind = RY_SHAPE_POLYGON;
            s.pointCount = -5;
        }),
        with([&](RyShape &s) { s.points[1].y = nan; }),
        with([](RyShape &s) { s.lineWidth = -1; }),
        with([](RyShape &s) { s.fontSize = std::numeric_limits<float>::infinity(); }),
        with([](RyShape &s) {
            s.kind = RY_SHAPE_TEXT;
            s.pointCount = 1;
            std::memset(s.text, 'x', sizeof s.text);
        }),
        with([](RyShape &s) { s.size = sizeof(RyShape) - 4; }),
        with([](RyShape &s) { s.size = 0; }),
    };
    for (const RyShape &c : cases) {
        Exact record(sizeof c);
        std::memcpy(record.bytes.get(), &c, sizeof c);
        EXPECT_EQ(RY_PaintShape(port, record.address(), 1), RY_E_SHAPE_RECORD) << c.kind;
    }
    // A record that says it is longer than it is: only its size is read.
    Exact shortRecord(4);
    const uint32_t longer = sizeof(RyShape) + 100;
    std::memcpy(shortRecord.bytes.get(), &longer, 4);
    EXPECT_EQ(RY_PaintShape(port, shortRecord.address(), 1), RY_E_SHAPE_RECORD);
    EXPECT_EQ(RY_PaintShape(port, 0, 1), RY_E_SHAPE_RECORD);
    EXPECT_EQ(RY_PaintShape(0, reinterpret_cast<intptr_t>(&good), 1), RY_E_BAD_HANDLE);
    EXPECT_EQ(RY_PaintClean(0x1001ffffu), RY_E_BAD_HANDLE);
    unsetenv(RY_LOG_FILE_ENV);

    EXPECT_EQ(settled(view).bytes, plain.bytes);
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("RY_PaintShape"), std::string::npos);
    EXPECT_NE(text.str().find("text not terminated"), std::string::npos);
    EXPECT_NE(text.str().find("null shape record"), std::string::npos);
    EXPECT_NE(text.str().find("RY_PaintClean"), std::string::npos);

    // A text exactly filling its field but for the terminator is fine.
    RyShape full = makeShape(RY_SHAPE_TEXT, kRed, {{10, 40}});
    std::memset(full.text, 'x', sizeof full.text - 1);
    EXPECT_EQ(paint(port, full, 2), RY_OK);
}

}  // namespace
}  // namespace viewt
