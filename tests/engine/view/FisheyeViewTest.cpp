// Fisheye views through the engine's calls: each layout and mount against
// ffmpeg's v360 filter given the same view of the same decoded picture,
// pan and tilt moving the view as documented, a change in the very next
// picture, and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include "ReferenceDecode.h"
#include "ViewFixture.h"

namespace viewt {
namespace {

int32_t lookAt(uint32_t port, intptr_t value, float a, float b, float c, float d = 0) {
    const float five[5] = {a, b, c, d, 0};
    return RY_SetLookAtParam(port, value, five);
}

// v360 draws its circle through the outermost pixel centres, a little
// inside the picture's edges.
constexpr float kV360Radius = 255.25f;

void fitV360Circle(uint32_t port) {
    ASSERT_EQ(lookAt(port, RY_LOOKAT_LENS, 256, 256, kV360Radius, 180), RY_OK);
}

const std::string kFisheyeIn = "v360=input=fisheye:ih_fov=180:iv_fov=180:interp=linear:";

std::string flat(int size, int fov, int yaw, int pitch) {
    return kFisheyeIn + "output=flat:h_fov=" + std::to_string(fov) +
           ":v_fov=" + std::to_string(fov) + ":w=" + std::to_string(size) +
           ":h=" + std::to_string(size) + ":yaw=" + std::to_string(yaw) +
           ":pitch=" + std::to_string(pitch);
}

// The whole sphere around a camera, lens axis rotated by `pitch`.
std::string sphere(int pitch) {
    return kFisheyeIn + "output=e:w=1024:h=512:pitch=" + std::to_string(pitch);
}

struct ModeCase {
    const char *name;
    intptr_t mode;
    std::vector<std::array<float, 3>> views;  // look-at of views 0, 1, ... (pan, tilt, fov)
    int width, height;                        // headless size of the dewarped picture
    std::string reference;                    // filter graph on [0:v]
    double least = 30;                        // dB
};

// Pans of a ceiling camera turn about its lens axis: the reference turns the
// picture instead (a view to the right is the right side of the circle,
// turned to the top). The views stay inside the circle: beyond it v360 shows
// other content than black.
const std::vector<ModeCase> &modeCases() {
    static const std::vector<ModeCase> cases = {
        {"WallSingleAhead",
         RY_FISHEYE_SINGLE | RY_FISHEYE_WALL,
         {{0, 0, 90}},
         512,
         512,
         "[0:v]" + flat(512, 90, 0, 0)},
        {"WallSingleRightAndUp",
         RY_FISHEYE_SINGLE | RY_FISHEYE_WALL,
         {{30, 20, 70}},
         512,
         512,
         "[0:v]" + flat(512, 70, 30, 20)},
        {"WallSingleLeftAndDown",
         RY_FISHEYE_SINGLE | RY_FISHEYE_WALL,
         {{-35, -25, 80}},
         512,
         512,
         "[0:v]" + flat(512, 80, -35, -25)},
        {"CeilingSingle",
         RY_FISHEYE_SINGLE | RY_FISHEYE_CEILING,
         {{0, -45, 90}},
         512,
         512,
         "[0:v]" + flat(512, 90, 0, 45)},
        {"CeilingSinglePannedRight",
         RY_FISHEYE_SINGLE,
         {{90, -50, 70}},
         512,
         512,
         "[0:v]transpose=cclock," + flat(512, 70, 0, 40)},
        {"TableSingle",
         RY_FISHEYE_SINGLE | RY_FISHEYE_TABLE,
         {{0, 50, 80}},
         512,
         512,
         "[0:v]" + flat(512, 80, 0, -40)},
        {"CeilingPanorama",
         RY_FISHEYE_PANORAMA,
         {{0, -45, 90}},
         1024,
         256,
         "[0:v]" + sphere(90) + ",crop=1024:256:0:256"},
        {"TablePanorama",
         RY_FISHEYE_PANORAMA | RY_FISHEYE_TABLE,
         {{0, 45, 90}},
         1024,
         256,
         "[0:v]" + sphere(-90) + ",crop=1024:256:0:0"},
        {"WallPanorama",
         RY_FISHEYE_PANORAMA | RY_FISHEYE_WALL,
         {{0, 0, 90}},
         512,
         256,
         "[0:v]" + sphere(0) + ",crop=512:256:256:128"},
        {"CeilingDualPanorama",
         RY_FISHEYE_DUAL_PANORAMA,
         {{0, -45, 90}},
         512,
         512,
         "[0:v]" + sphere(90) +
             ",split=3[a][b][c];[a]crop=512:256:256:256[top];"
             "[b]crop=256:256:768:256[r];[c]crop=256:256:0:256[l];[r][l]hstack[bottom];[top]["
             "bottom]vstack"},
        // Every edge of both strips runs along the circle's rim, where v360
        // and the engine differ in what lies just beyond it.
        {"WallDualPanorama",
         RY_FISHEYE_DUAL_PANORAMA | RY_FISHEYE_WALL,
         {{0, 0, 90}},
         512,
         512,
         "[0:v]" + sphere(0) + ",crop=512:512:256:0",
         29.5},
        {"CeilingQuad",
         RY_FISHEYE_QUAD,
         {{0, -45, 90}, {90, -45, 90}, {180, -45, 90}, {-90, -45, 90}},
         512,
         512,
         "[0:v]split=4[a][b][c][d];[a]" + flat(256, 90, 0, 45) + "[v0];[b]transpose=cclock," +
             flat(256, 90, 0, 45) + "[v1];[c]hflip,vflip," + flat(256, 90, 0, 45) +
             "[v2];[d]transpose=clock," + flat(256, 90, 0, 45) +
             "[v3];[v0][v1][v2][v3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0"},
    };
    return cases;
}

class FisheyeMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FisheyeMode, MatchesTheReferenceGeometry) {
    const ModeCase &c = GetParam();
    ViewPort view;
    view.feed(0, 1);
    ASSERT_TRUE(view.waitDraws(0));
    ASSERT_EQ(RY_SetWindowMode(view.port(), c.mode), RY_OK);
    fitV360Circle(view.port());
    for (size_t i = 0; i < c.views.size(); ++i) {
        ASSERT_EQ(lookAt(view.port(), static_cast<intptr_t>(i), c.views[i][0], c.views[i][1],
                         c.views[i][2]),
                  RY_OK);
    }
    const Pixels ours = settled(view);
    ASSERT_EQ(ours.width, c.width);
    ASSERT_EQ(ours.height, c.height);
    const Pixels reference = referenceView(c.reference, c.width, c.height);
    EXPECT_GE(psnr(ours, reference), c.least);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FisheyeMode, ::testing::ValuesIn(modeCases()),
                         [](const auto &param) { return std::string(param.param.name); });

// Pictures in other formats than 8-bit 4:2:0 are dewarped in 32-bit pixels,
// with the shapes drawn on them: the same geometry.
TEST(Fisheye, OtherPixelFormatsTakeTheSameGeometry) {
    ViewPort view;
    view.feed(0, 1, Chroma::Yuv422);
    ASSERT_TRUE(view.waitDraws(0));
    ASSERT_EQ(RY_SetWindowMode(view.port(), RY_FISHEYE_QUAD), RY_OK);
    fitV360Circle(view.port());
    const Pixels ours = settled(view);
    const ModeCase &quad = modeCases().back();
    EXPECT_GE(psnr(ours, referenceView(quad.reference, 512, 512, Chroma::Yuv422)), 30.0);

    RyShape box{};
    box.size = sizeof box;
    box.kind = RY_SHAPE_RECTANGLE;
    box.color = 0xff00ff00u;
    box.flags = RY_SHAPE_FILLED;
    box.pointCount = 2;
    box.points[0] = {0, 0};
    box.points[1] = {512, 512};
    ASSERT_EQ(RY_PaintShape(view.port(), reinterpret_cast<intptr_t>(&box), 1), RY_OK);
    EXPECT_EQ(settled(view).at(128, 128), 0x00ff00u);
}

// The default lens fits the centred circle, and the quad view's default
// views are the ones documented.
TEST(Fisheye, DefaultsFitTheCentredCircle) {
    ViewPort view;
    view.feed(0, 1);
    ASSERT_TRUE(view.waitDraws(0));
    ASSERT_EQ(RY_SetWindowMode(view.port(), RY_FISHEYE_QUAD), RY_OK);
    const Pixels ours = settled(view);
    const ModeCase &quad = modeCases().back();
    EXPECT_GE(psnr(ours, referenceView(quad.reference, 512, 512)), 28.0);
}

// Pan right brings what was right of the centre to the centre, tilt up
// what was above it.
TEST(Fisheye, PanAndTiltMoveTheViewAsDocumented) {
    ViewPort view;
    view.feed(0, 1);
    ASSERT_TRUE(view.waitDraws(0));
    ASSERT_EQ(RY_SetWindowMode(view.port(), RY_FISHEYE_SINGLE | RY_FISHEYE_WALL), RY_OK);
    fitV360Circle(view.port());
    ASSERT_EQ(lookAt(view.port(), 0, 0, 0, 60), RY_OK);
    const Pixels ahead = settled(view);
    ASSERT_EQ(lookAt(view.port(), 0, 10, 0, 60), RY_OK);
    const Pixels right = settled(view);
    ASSERT_EQ(lookAt(view.port(), 0, 0, 10, 60), RY_OK);
    const Pixels up = settled(view);
    // Where the centre patch of the moved view lies in the first one: the
    // best match along the row (pan) or the column (tilt) through the centre.
    auto bestOffset = [&](const Pixels &moved, bool alongRow) {
        int best = 0;
        double bestSum = 1e30;
        for (int d = -150; d <= 150; ++d) {
            double sum = 0;
            for (int y = -20; y <= 20; ++y) {
                for (int x = -20; x <= 20; ++x) {
                    const uint32_t p = moved.at(256 + x, 256 + y);
                    const uint32_t q =
                        alongRow ? ahead.at(256 + d + x, 256 + y) : ahead.at(256 + x, 256 + d + y);
                    for (int s = 0; s < 24; s += 8) {
                        sum += std::abs(static_cast<int>((p >> s) & 255) -
                                        static_cast<int>((q >> s) & 255));
                    }
                }
            }
            if (sum < bestSum) {
                bestSum = sum;
                best = d;
            }
        }
        return best;
    };
    EXPECT_GT(bestOffset(right, true), 10);
    EXPECT_LT(bestOffset(up, false), -10);
}

// With the port paused on a picture, a look-at change is in the very next
// picture drawn.
TEST(Fisheye, ALookAtChangeShowsInTheNextPicture) {
    ViewPort view;
    view.feed(0, 1);
    ASSERT_TRUE(view.waitDraws(0));
    ASSERT_EQ(RY_SetWindowMode(view.port(), RY_FISHEYE_SINGLE | RY_FISHEYE_WALL), RY_OK);
    fitV360Circle(view.port());
    const Pixels before = settled(view);
    const Pixels reference = referenceView("[0:v]" + flat(512, 90, 35, 0), 512, 512);
    EXPECT_LT(psnr(before, reference), 20.0);
    const size_t count = view.draws();
    ASSERT_EQ(lookAt(view.port(), 0, 35, 0, 90), RY_OK);
    ASSERT_TRUE(view.waitDraws(count));
    EXPECT_GE(psnr(view.last(), reference), 30.0);
}

// The decode callback and a plain snapshot keep the camera's picture; with
// RY_FISHEYE_SNAPSHOT_VIEW the snapshot is the dewarped one.
TEST(Fisheye, SnapshotsKeepTheCameraPictureUnlessAskedForTheView) {
    rytest::TempDir dir;
    ViewPort view;
    view.feed(0, 1);
    ASSERT_TRUE(view.waitDraws(0));
    ASSERT_EQ(RY_SetWindowMode(view.port(), RY_FISHEYE_PANORAMA), RY_OK);
    const std::string camera = dir.file("camera.png");
    const std::string dewarped = dir.file("dewarped.png");
    ASSERT_EQ(RY_Snapshot(view.port(), reinterpret_cast<intptr_t>(camera.c_str()), 0), RY_OK);
    ASSERT_EQ(RY_SetWindowMode(view.port(), RY_FISHEYE_PANORAMA | RY_FISHEYE_SNAPSHOT_VIEW), RY_OK);
    ASSERT_EQ(RY_Snapshot(view.port(), reinterpret_cast<intptr_t>(dewarped.c_str()), 0), RY_OK);
    int width = 0, height = 0;
    ASSERT_TRUE(rytest::decodedSize(camera, width, height));
    EXPECT_EQ(width, kFisheyeSize);
    EXPECT_EQ(height, kFisheyeSize);
    ASSERT_TRUE(rytest::decodedSize(dewarped, width, height));
    EXPECT_EQ(width, 2 * kFisheyeSize);
    EXPECT_EQ(height, kFisheyeSize / 2);
    ASSERT_EQ(RY_GetPictureSize(view.port(), &width, &height), RY_OK);
    EXPECT_EQ(width, kFisheyeSize);  // the camera's size, whatever is shown
}

// Refusals change nothing: the view stays as it was.
TEST(Fisheye, RefusedValuesChangeNothing) {
    ViewPort view;
    const uint32_t port = view.port();
    const float five[5] = {10, 10, 60, 0, 0};
    const float notANumber[5] = {std::numeric_limits<float>::quiet_NaN(), 0, 60, 0, 0};
    struct Case {
        const char *what;
        int32_t status;
        int32_t expected;
    } cases[] = {
        {"unknown layout", RY_SetWindowMode(port, 5), RY_E_FISHEYE_MODE},
        {"unknown mount", RY_SetWindowMode(port, RY_FISHEYE_SINGLE | 0x300), RY_E_FISHEYE_MODE},
        {"unknown flag", RY_SetWindowMode(port, RY_FISHEYE_SINGLE | 0x20000), RY_E_FISHEYE_MODE},
        {"negative mode", RY_SetWindowMode(port, -1), RY_E_FISHEYE_MODE},
        {"view 4", RY_SetLookAtParam(port, 4, five), RY_E_LOOKAT_VALUE},
        {"view -1", RY_SetLookAtParam(port, -1, five), RY_E_LOOKAT_VALUE},
        {"null floats", RY_SetLookAtParam(port, 0, nullptr), RY_E_BAD_ARGUMENT},
        {"not a number", RY_SetLookAtParam(port, 0, notANumber), RY_E_BAD_ARGUMENT},
        {"stale handle mode", RY_SetWindowMode(0, RY_FISHEYE_SINGLE), RY_E_BAD_HANDLE},
        {"made-up handle look-at", RY_SetLookAtParam(0x10010005u, 0, five), RY_E_BAD_HANDLE},
        {"record file kind", RY_SetWindowMode((port & 0x0fffffffu) | 0x20000000u, 1),
         RY_E_BAD_HANDLE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.status, c.expected) << c.what;
    }
    // Clamped, not refused: out-of-range angles and a lens bigger than the
    // picture.
    EXPECT_EQ(lookAt(port, 0, 1000, 200, 500), RY_OK);
    EXPECT_EQ(lookAt(port, 0, -1e30f, -1e30f, 0), RY_OK);
    EXPECT_EQ(lookAt(port, RY_LOOKAT_LENS, 1e9f, -5, 1e9f, 1e9f), RY_OK);
    view.feed(0, 1);
    ASSERT_EQ(RY_SetWindowMode(port, RY_FISHEYE_QUAD), RY_OK);
    EXPECT_TRUE(view.waitDraws(0));
}

// Out-of-range look-at values are clamped as documented: each shows the
// same picture as the value it is clamped or wrapped to.
TEST(Fisheye, OutOfRangeLookAtValuesAreClampedAsDocumented) {
    ViewPort view;
    view.feed(0, 1);
    ASSERT_TRUE(view.waitDraws(0));
    ASSERT_EQ(RY_SetWindowMode(view.port(), RY_FISHEYE_SINGLE | RY_FISHEYE_WALL), RY_OK);
    struct Case {
        intptr_t value;
        std::array<float, 4> given, same;
    } cases[] = {
        {0, {370, 10, 80, 0}, {10, 10, 80, 0}},                    // pan wrapped
        {0, {-200, 0, 80, 0}, {160, 0, 80, 0}},                    //
        {0, {0, 135, 80, 0}, {0, 90, 80, 0}},                      // tilt clamped
        {0, {0, 0, 2, 0}, {0, 0, 10, 0}},                          // field of view clamped
        {0, {0, 0, 400, 0}, {0, 0, 150, 0}},                       //
        {RY_LOOKAT_LENS, {-1, -1, 0, 180}, {256, 256, 256, 180}},  // the defaults
        {RY_LOOKAT_LENS,
         {256, 256, 1e6f, 180},
         {256, 256, 724.0773f, 180}},                                // radius to the diagonal
        {RY_LOOKAT_LENS, {256, 256, 256, 10}, {256, 256, 256, 60}},  // lens field of view
    };
    ASSERT_EQ(lookAt(view.port(), 0, 0, 0, 80), RY_OK);
    const Pixels before = settled(view);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.given[0]));
        ASSERT_EQ(lookAt(view.port(), c.value, c.given[0], c.given[1], c.given[2], c.given[3]),
                  RY_OK);
        const Pixels clamped = settled(view);
        ASSERT_EQ(lookAt(view.port(), c.value, c.same[0], c.same[1], c.same[2], c.same[3]), RY_OK);
        EXPECT_GE(psnr(clamped, settled(view)), 60.0);
        if (c.given[0] != -1) {  // the values did change the view
            EXPECT_LT(psnr(clamped, before), 60.0);
        }
        ASSERT_EQ(lookAt(view.port(), RY_LOOKAT_LENS, -1, -1, 0, 180), RY_OK);
        ASSERT_EQ(lookAt(view.port(), 0, 0, 0, 80), RY_OK);
    }
}

// A closed port's handle finds nothing.
TEST(Fisheye, AClosedPortIsRefused) {
    uint32_t port = 0;
    {
        ViewPort view;
        port = view.port();
    }
    EXPECT_EQ(RY_SetWindowMode(port, RY_FISHEYE_SINGLE), RY_E_BAD_HANDLE);
    EXPECT_EQ(lookAt(port, 0, 0, 0, 90), RY_E_BAD_HANDLE);
}

}  // namespace
}  // namespace viewt
