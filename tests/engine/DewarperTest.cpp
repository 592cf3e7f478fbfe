// The fisheye sampler on its own, 8-bit planes and 32-bit pixels: the vector
// path against the plain one on maps that reach the circle's rim and the
// picture's edges, and what both must give for a flat picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/fisheye/DewarpMap.h"
#include "engine/fisheye/Dewarper.h"

namespace viz {
namespace {

// Targets are filled with this value before sampling, so a byte nobody wrote can be told from the
// padding's expected content.
constexpr uint8_t kGuard = 0xa5;
constexpr int32_t kPad = 24;  // bytes past each target row that must stay untouched

// Sizes are in luma pixels; the chroma runs halve them, rounding up.
struct MapCase {
    const char *name;
    FisheyeLayout layout;
    FisheyeMount mount;
    FisheyeLens lens;
    ViewAngles view;
    int32_t sourceWidth, sourceHeight, width, height;
    bool reachesPast;  // some positions lie outside the source
};

// Odd sizes leave partial cells and rows that are not a multiple of eight;
// the lenses put the circle partly or wholly past the picture's edges.
std::vector<MapCase> mapCases() {
    const FisheyeLens fitted{};
    const FisheyeLens offCentre{40, 250, 260, 200};  // spills over the left and bottom edges
    const FisheyeLens huge{150, 150, 400, 230};      // every edge crossed
    using L = FisheyeLayout;
    using M = FisheyeMount;
    std::vector<MapCase> cases;
    const auto add = [&cases](const char *name, L layout, M mount, FisheyeLens lens,
                              ViewAngles view, int32_t sourceWidth, int32_t sourceHeight,
                              int32_t width, int32_t height, bool reachesPast) {
        cases.push_back({name, layout, mount, lens, view, sourceWidth, sourceHeight, width, height,
                         reachesPast});
    };
    // 333 by 187 leaves five columns and three rows past the last multiple of eight, and its
    // chroma plane is 167 by 94.
    add("single", L::Single, M::Ceiling, fitted, {0, -30, 90}, 300, 300, 333, 187, false);
    add("wideSingleOffCentre", L::Single, M::Wall, offCentre, {-40, -20, 150}, 301, 299, 250, 161,
        true);
    add("quadHugeLens", L::Quad, M::Ceiling, huge, {30, -50, 120}, 320, 240, 402, 226, true);
    add("panorama", L::Panorama, M::Ceiling, fitted, {10, 0, 90}, 256, 256, 517, 129, false);
    add("dualPanoramaOffCentre", L::DualPanorama, M::Table, offCentre, {0, 0, 90}, 290, 310, 300,
        203, true);
    add("wallPanoramaHugeLens", L::Panorama, M::Wall, huge, {0, 0, 90}, 300, 300, 255, 97, true);
    // A target row of 13 pixels holds one run of eight and five more, and a chroma row of 7 holds
    // no full run.
    add("tiny", L::Single, M::Ceiling, fitted, {0, -60, 150}, 9, 7, 13, 5, false);
    return cases;
}

DewarpMap buildMap(const MapCase &c) {
    FisheyeSettings settings;
    settings.layout = c.layout;
    settings.mount = c.mount;
    settings.lens = c.lens;
    // The defaults go in first, since they would otherwise overwrite the case's view. Only the
    // first view is the case's own; a layout with several keeps the defaults for the rest.
    settings.views = FisheyeSettings::defaultViews(c.mount);
    settings.views[0] = c.view;
    DewarpMap map;
    map.build(settings, c.sourceWidth, c.sourceHeight, c.width, c.height);
    return map;
}

// A picture with kPad extra bytes behind each row, filled like the rest. view() and target() point
// into bytes, so the plane must outlive what they return.
struct Plane {
    int32_t width, height, stride;
    // Must stay declared after stride, because the constructor computes its size from stride and
    // members are initialised in declaration order.
    std::vector<uint8_t> bytes;

    Plane(int32_t w, int32_t h, uint8_t fill)
        : width(w),
          height(h),
          stride(w + kPad),
          bytes(static_cast<size_t>(stride) * static_cast<size_t>(h), fill) {}
    PlaneView view() const { return {bytes.data(), width, height, stride}; }
    PlaneTarget target() { return {bytes.data(), width, height, stride}; }
    // Takes x up to stride - 1, not just width - 1; the guard check reads the padding through it.
    uint8_t at(int32_t x, int32_t y) const {
        return bytes[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
    }
};

// The seed fixes the content, so a failure repeats. The padding gets noise as well.
Plane noise(int32_t width, int32_t height, uint32_t seed) {
    Plane plane(width, height, 0);
    std::mt19937 random(seed);
    for (uint8_t &b : plane.bytes) {
        b = static_cast<uint8_t>(random());
    }
    return plane;
}

// A shift of 0 samples a luma plane and 1 a chroma plane of half the size. The default band covers
// the whole picture.
Plane dewarped(const DewarpMap &map, const Plane &source, const MapCase &c, int shift,
               SamplerPath path, Band band = {}) {
    // Rounding up keeps the last column of an odd size: 333 becomes (333 + 1) >> 1 = 167.
    Plane out((c.width + shift) >> shift, (c.height + shift) >> shift, kGuard);
    // 16 is the value for positions outside the source, which the flat-picture test counts as
    // black.
    dewarpPlane8(map, source.view(), out.target(), shift, 16, band, path);
    return out;
}

// 32-bit pixels: a plane of four bytes per pixel.
Plane dewarped32(const DewarpMap &map, const Plane &source, const MapCase &c, SamplerPath path) {
    Plane out(c.width * 4, c.height, kGuard);
    // Widths are passed in pixels but strides in bytes: a target 333 pixels wide has rows of 1332
    // bytes and a stride of 1356.
    dewarpPlane32(map,
                  PlaneView{source.bytes.data(), source.width / 4, source.height, source.stride},
                  PlaneTarget{out.bytes.data(), c.width, c.height, out.stride}, {}, path);
    return out;
}

// The assertion leaves only this function on a failure; the calling test goes on with its other
// checks.
void expectGuardsKept(const Plane &out, const char *what) {
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = out.width; x < out.stride; ++x) {
            ASSERT_EQ(out.at(x, y), kGuard) << what << ": wrote past the row at " << x << ", " << y;
        }
    }
}

TEST(FisheyeSampler, VectorPathGivesThePlainPathsPixels) {
    int64_t blankCells = 0;
    for (const MapCase &c : mapCases()) {
        const DewarpMap map = buildMap(c);
        for (const int shift : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (shift ? " chroma" : " luma"));
            // Luma and chroma get different seeds, 7 and 8, and the source is rounded up the same
            // way as the target.
            const Plane source = noise((c.sourceWidth + shift) >> shift,
                                       (c.sourceHeight + shift) >> shift, 7u + shift);
            const Plane plain = dewarped(map, source, c, shift, SamplerPath::Plain);
            const Plane fast = dewarped(map, source, c, shift, SamplerPath::Fastest);
            expectGuardsKept(fast, "vector path");
            // Differences are counted, so a broken path gives one failure per plane instead of one
            // per pixel.
            int64_t differing = 0;
            for (int32_t y = 0; y < plain.height; ++y) {
                for (int32_t x = 0; x < plain.width; ++x) {
                    differing += plain.at(x, y) != fast.at(x, y);
                }
            }
            EXPECT_EQ(differing, 0);
        }
        const Plane bgrx = noise(c.sourceWidth * 4, c.sourceHeight, 5);
        const Plane bgrxPlain = dewarped32(map, bgrx, c, SamplerPath::Plain);
        const Plane bgrxFast = dewarped32(map, bgrx, c, SamplerPath::Fastest);
        expectGuardsKept(bgrxFast, "32-bit vector path");
        // Compares the padding too, which both planes start with as kGuard.
        EXPECT_EQ(bgrxFast.bytes, bgrxPlain.bytes) << c.name << " 32-bit";
        // Both chroma planes at once give what each gives alone.
        const int32_t chromaWidth = (c.sourceWidth + 1) >> 1;
        const int32_t chromaHeight = (c.sourceHeight + 1) >> 1;
        // Different seeds for the two planes make an exchange of U and V show up.
        const Plane u = noise(chromaWidth, chromaHeight, 11);
        const Plane v = noise(chromaWidth, chromaHeight, 12);
        const Plane uAlone = dewarped(map, u, c, 1, SamplerPath::Plain);
        const Plane vAlone = dewarped(map, v, c, 1, SamplerPath::Plain);
        for (const SamplerPath path : {SamplerPath::Plain, SamplerPath::Fastest}) {
            Plane uOut(uAlone.width, uAlone.height, kGuard);
            Plane vOut(uAlone.width, uAlone.height, kGuard);
            // Each path of the paired call is held against the plain path's single planes, so it
            // must match in pixels and in untouched padding.
            dewarpChroma8(map, u.view(), v.view(), uOut.target(), vOut.target(), 16, {}, path);
            EXPECT_EQ(uOut.bytes, uAlone.bytes) << c.name;
            EXPECT_EQ(vOut.bytes, vAlone.bytes) << c.name;
        }
        // Adds up the blank flags over all the maps, to prove below that the comparisons really
        // went through blank cells.
        for (const DewarpTile &tile : map.tiles()) {
            for (const uint8_t b : tile.blank) {
                blankCells += b;
            }
        }
    }
    EXPECT_GT(blankCells, 0);  // the cases include cells wholly past the lens
}

TEST(FisheyeSampler, BandsTogetherMakeTheWholePicture) {
    // The quadHugeLens case: several views and blank areas, and 226 rows, which do not divide
    // evenly by three.
    const MapCase c = mapCases()[2];
    const DewarpMap map = buildMap(c);
    const Plane source = noise(c.sourceWidth, c.sourceHeight, 3);
    const Plane whole = dewarped(map, source, c, 0, SamplerPath::Fastest);
    // Starts as kGuard, so rows that no band wrote would differ from the whole picture.
    Plane shared(c.width, c.height, kGuard);
    for (int part = 0; part < 3; ++part) {
        // The bands write into one target in turn, each leaving the others' rows alone. A band
        // that strayed with wrong pixels into an earlier one's rows would show in the comparison.
        dewarpPlane8(map, source.view(), shared.target(), 0, 16, Band{part, 3});
    }
    EXPECT_EQ(shared.bytes, whole.bytes);
}

TEST(FisheyeSampler, FlatPictureStaysFlatInsideTheSource) {
    // Weights that do not add up to one show on a flat picture, at any
    // fraction of a position; pixels past the source are black.
    for (const MapCase &c : mapCases()) {
        const DewarpMap map = buildMap(c);
        Plane source(c.sourceWidth, c.sourceHeight, 201);
        for (int32_t y = 0; y < source.height; ++y) {  // a read past a row's end shows
            // Zeros behind each row would pull a blended pixel below 201 if the sampler read them.
            std::fill_n(source.bytes.begin() + y * source.stride + source.width, kPad, 0);
        }
        for (const SamplerPath path : {SamplerPath::Plain, SamplerPath::Fastest}) {
            const Plane out = dewarped(map, source, c, 0, path);
            int64_t flat = 0, black = 0;
            for (int32_t y = 0; y < out.height; ++y) {
                for (int32_t x = 0; x < out.width; ++x) {
                    flat += out.at(x, y) == 201;
                    black += out.at(x, y) == 16;
                }
            }
            // Each pixel is exactly 201 or exactly 16. A blend of picture and black at the
            // source's edge would be neither, and the sum would fall short.
            EXPECT_EQ(flat + black, int64_t{out.width} * out.height) << c.name;
            // More than a fifth must be picture, so an all-black result cannot pass: for 333 by
            // 187 that is over 12454 pixels.
            EXPECT_GT(flat, int64_t{out.width} * out.height / 5) << c.name;
            // Checked both ways: cases that reach past the source must show black, and the others
            // must show none.
            EXPECT_EQ(black > 0, c.reachesPast) << c.name;
        }
        // 32-bit pixels: each channel keeps its value, black is all zero.
        Plane bgrx(c.sourceWidth * 4, c.sourceHeight, 0);
        // The four channels hold 40, 90, 140 and 190, so a swapped or shifted channel is noticed.
        // The padding stays zero, as in the 8-bit source.
        for (size_t i = 0; i < bgrx.bytes.size(); ++i) {
            const size_t x = i % static_cast<size_t>(bgrx.stride);
            bgrx.bytes[i] =
                x < static_cast<size_t>(bgrx.width) ? static_cast<uint8_t>(40 + x % 4 * 50) : 0;
        }
        for (const SamplerPath path : {SamplerPath::Plain, SamplerPath::Fastest}) {
            const Plane out = dewarped32(map, bgrx, c, path);
            int64_t flat = 0, black = 0;
            for (int32_t y = 0; y < out.height; ++y) {
                // x counts bytes here, so it moves by four to reach the next pixel.
                for (int32_t x = 0; x < out.width; x += 4) {
                    const uint8_t *p = &out.bytes[static_cast<size_t>(y * out.stride + x)];
                    flat += p[0] == 40 && p[1] == 90 && p[2] == 140 && p[3] == 190;
                    black += p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
                }
            }
            EXPECT_EQ(flat + black, int64_t{c.width} * c.height) << c.name << " 32-bit";
            EXPECT_EQ(black > 0, c.reachesPast) << c.name << " 32-bit";
        }
    }
}

TEST(FisheyeSampler, BlendsBetweenNeighboursByThePositionsFraction) {
    // A picture whose columns step by 64: a sample between two columns
    // lies between their values, in the order of the columns.
    const MapCase c{
        "ramp", FisheyeLayout::Single, FisheyeMount::Wall, {}, {0, 0, 40}, 64, 64, 37, 23, false};
    const DewarpMap map = buildMap(c);
    Plane source(c.sourceWidth, c.sourceHeight, 0);
    for (int32_t y = 0; y < source.height; ++y) {
        for (int32_t x = 0; x < source.width; ++x) {
            // Even columns hold 64 and odd ones 192, so a sample halfway between two columns gives
            // 128. The rows are all alike, so blending between rows changes nothing.
            source.bytes[static_cast<size_t>(y * source.stride + x)] =
                static_cast<uint8_t>(x % 2 ? 192 : 64);
        }
    }
    for (const SamplerPath path : {SamplerPath::Plain, SamplerPath::Fastest}) {
        const Plane out = dewarped(map, source, c, 0, path);
        int32_t between = 0;
        for (int32_t y = 0; y < out.height; ++y) {
            for (int32_t x = 0; x < out.width; ++x) {
                const uint8_t v = out.at(x, y);
                // A weighted mean of 64 and 192 cannot leave that range; weights that add up to
                // too much or too little can.
                ASSERT_TRUE(v >= 64 && v <= 192) << int{v} << " at " << x << ", " << y;
                // Leaves out samples within 6 of either column's value, as they lie almost on a
                // column and say little about blending.
                between += v > 70 && v < 186;
            }
        }
        // A narrow view magnifies: most samples fall between two columns.
        EXPECT_GT(between, out.width * out.height / 2);
    }
}

}  // namespace
}  // namespace viz
