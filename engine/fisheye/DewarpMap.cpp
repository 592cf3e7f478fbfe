#include "engine/fisheye/DewarpMap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace viz {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Degrees of a panorama strip: across for a wall camera's half of the room
// and for the whole round of a ceiling or table camera, and down.
constexpr int32_t kHalfRound = 180;
constexpr int32_t kWholeRound = 360;
constexpr int32_t kStripHeight = 90;

using Matrix = std::array<double, 9>;  // row major

Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
        }
    }
    return m;
}

// Turns the view up (toward -y) for a positive angle.
Matrix aboutX(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}

// Turns the view right (toward +x) for a positive angle.
Matrix aboutY(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

// From room directions (x right, y down, z ahead) to the camera's (z along
// the lens axis): a ceiling camera is a wall camera tilted down a quarter
// turn, so what lies ahead appears at the top of its picture.
Matrix mountMatrix(FisheyeMount mount) {
    switch (mount) {
    case FisheyeMount::Ceiling:
        return aboutX(90 * kDegree);
    case FisheyeMount::Table:
        return aboutX(-90 * kDegree);
    case FisheyeMount::Wall:
        break;
    }
    return aboutX(0);
}

// A tile's geometry: a flat view (pan, tilt, zoom) or an equirectangular
// strip of longitudes and latitudes.
struct TileGeometry {
    bool flat = true;
    Matrix rotation{};                     // flat: view ray to camera; strip: room to camera
    double halfWidth = 1, halfHeight = 1;  // flat: tangents of the half angles
    double lonCentre = 0, lonSpan = 0, latTop = 0, latBottom = 0;  // strip, radians
};

TileGeometry flatView(const Matrix &mount, const ViewAngles &view, int32_t width, int32_t height) {
    TileGeometry g;
    g.rotation = multiply(mount, multiply(aboutY(view.pan * kDegree), aboutX(view.tilt * kDegree)));
    g.halfWidth = std::tan(view.fov * kDegree / 2);
    g.halfHeight = g.halfWidth * height / std::max(width, 1);
    return g;
}

TileGeometry strip(const Matrix &mount, double lonCentre, double lonSpan, double latTop,
                   double latBottom) {
    TileGeometry g;
    g.flat = false;
    g.rotation = mount;
    g.lonCentre = lonCentre * kDegree;
    g.lonSpan = lonSpan * kDegree;
    g.latTop = latTop * kDegree;
    g.latBottom = latBottom * kDegree;
    return g;
}

void fillTile(DewarpTile &tile, const TileGeometry &g, const LensFit &lens) {
    const int32_t cell = DewarpMap::kCell;
    tile.width = std::max(tile.width, 1);  // a window of one pixel still gets a tile
    tile.height = std::max(tile.height, 1);
    tile.columns = (tile.width - 1) / cell + 2;
    tile.rows = (tile.height - 1) / cell + 2;
    tile.points.resize(static_cast<size_t>(tile.columns) * static_cast<size_t>(tile.rows) * 2);
    std::vector<uint8_t> beyond(static_cast<size_t>(tile.columns) * static_cast<size_t>(tile.rows));
    const double scale = lens.radius / lens.halfFov;
    const Matrix &m = g.rotation;
    for (int32_t i = 0; i < tile.rows; ++i) {
        const double v = (i * cell + 0.5) / tile.height;  // 0 top, 1 bottom
        for (int32_t j = 0; j < tile.columns; ++j) {
            const double u = (j * cell + 0.5) / tile.width;  // 0 left, 1 right
            double x, y, z;
            if (g.flat) {
                x = (2 * u - 1) * g.halfWidth;
                y = (2 * v - 1) * g.halfHeight;
                z = 1;
            } else {
                const double lon = g.lonCentre + (u - 0.5) * g.lonSpan;
                const double lat = g.latTop + v * (g.latBottom - g.latTop);
                x = std::cos(lat) * std::sin(lon);
                y = -std::sin(lat);
                z = std::cos(lat) * std::cos(lon);
            }
            const double cx = m[0] * x + m[1] * y + m[2] * z;
            const double cy = m[3] * x + m[4] * y + m[5] * z;
            const double cz = m[6] * x + m[7] * y + m[8] * z;
            const double h = std::hypot(cx, cy);
            const double theta = std::atan2(h, cz);  // angle from the lens axis
            const double r = h > 1e-12 ? theta * scale / h : 0;
            const size_t at =
                static_cast<size_t>(i) * static_cast<size_t>(tile.columns) + static_cast<size_t>(j);
            tile.points[at * 2] = static_cast<float>(lens.centreX + cx * r - 0.5);
            tile.points[at * 2 + 1] = static_cast<float>(lens.centreY + cy * r - 0.5);
            beyond[at] = theta > lens.halfFov ? 1 : 0;
        }
    }
    tile.fixed.resize(tile.points.size());
    for (size_t k = 0; k < tile.points.size(); ++k) {
        // Far-off positions only need to stay far off, without overflow.
        const float point = std::isfinite(tile.points[k]) ? tile.points[k] : -30000.0f;
        const float value = std::clamp(point, -30000.0f, 30000.0f) * 65536.0f;
        tile.fixed[k] = static_cast<int32_t>(std::floor(value + 0.5f));
    }
    tile.blank.resize(static_cast<size_t>(tile.columns - 1) * static_cast<size_t>(tile.rows - 1));
    for (int32_t i = 0; i + 1 < tile.rows; ++i) {
        for (int32_t j = 0; j + 1 < tile.columns; ++j) {
            const size_t a = static_cast<size_t>(i * tile.columns + j);
            const size_t b = a + static_cast<size_t>(tile.columns);
            tile.blank[static_cast<size_t>(i * (tile.columns - 1) + j)] =
                beyond[a] & beyond[a + 1] & beyond[b] & beyond[b + 1];
        }
    }
}

}  // namespace

void DewarpMap::build(const FisheyeSettings &settings, int32_t sourceWidth, int32_t sourceHeight,
                      int32_t width, int32_t height) {
    const LensFit lens = fitLens(settings.lens, sourceWidth, sourceHeight);
    const Matrix mount = mountMatrix(settings.mount);
    const double pan = settings.views[0].pan;
    const bool wall = settings.mount == FisheyeMount::Wall;
    // Latitudes of a strip: from the horizon to the lens axis.
    const double top = settings.mount == FisheyeMount::Table ? kStripHeight : 0;
    const double bottom = top - kStripHeight;
    const double half = kStripHeight / 2.0;
    // Split lines on even pixels, so that chroma tiles line up with them.
    const int32_t halfW = std::max((width / 2) & ~1, 1);
    const int32_t halfH = std::max((height / 2) & ~1, 1);

    std::vector<std::pair<DewarpTile, TileGeometry>> layout;
    auto add = [&](int32_t left, int32_t tileTop, int32_t w, int32_t h, const TileGeometry &g) {
        DewarpTile tile;
        tile.left = left;
        tile.top = tileTop;
        tile.width = w;
        tile.height = h;
        layout.emplace_back(std::move(tile), g);
    };
    switch (settings.layout) {
    case FisheyeLayout::Single:
        add(0, 0, width, height, flatView(mount, settings.views[0], width, height));
        break;
    case FisheyeLayout::Quad:
        for (int k = 0; k < 4; ++k) {
            const int32_t left = (k % 2) ? halfW : 0;
            const int32_t tileTop = (k / 2) ? halfH : 0;
            const int32_t w = (k % 2) ? width - halfW : halfW;
            const int32_t h = (k / 2) ? height - halfH : halfH;
            add(left, tileTop, w, h, flatView(mount, settings.views[static_cast<size_t>(k)], w, h));
        }
        break;
    case FisheyeLayout::Panorama:
        add(0, 0, width, height,
            wall ? strip(mount, pan, kHalfRound, half, -half)
                 : strip(mount, pan, kWholeRound, top, bottom));
        break;
    case FisheyeLayout::DualPanorama:
        if (wall) {
            add(0, 0, width, halfH, strip(mount, pan, kHalfRound, kStripHeight, 0));
            add(0, halfH, width, height - halfH, strip(mount, pan, kHalfRound, 0, -kStripHeight));
        } else {
            add(0, 0, width, halfH, strip(mount, pan, kHalfRound, top, bottom));
            add(0, halfH, width, height - halfH,
                strip(mount, pan + kHalfRound, kHalfRound, top, bottom));
        }
        break;
    case FisheyeLayout::AsSent:
        break;
    }
    tiles_.resize(layout.size());
    for (size_t k = 0; k < layout.size(); ++k) {
        tiles_[k] = std::move(layout[k].first);
        fillTile(tiles_[k], layout[k].second, lens);
    }
}

bool panoramaDegrees(const FisheyeSettings &settings, int32_t &across, int32_t &down) {
    switch (settings.layout) {
    case FisheyeLayout::Panorama:
        across = settings.mount == FisheyeMount::Wall ? kHalfRound : kWholeRound;
        down = kStripHeight;
        return true;
    case FisheyeLayout::DualPanorama:
        across = kHalfRound;
        down = 2 * kStripHeight;
        return true;
    case FisheyeLayout::AsSent:
    case FisheyeLayout::Single:
    case FisheyeLayout::Quad:
        break;
    }
    return false;
}

}  // namespace viz
