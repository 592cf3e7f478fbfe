/*
 * Checks and stores the fisheye layout, mount, views and lens a caller sets, and turns them into
 * figures for a picture of a given size. setMode and setLookAt test their arguments before the
 * first write, so a refused call changes nothing. A new mount replaces all four views, so a change
 * of mount has to come before the angles meant for it. The lens is kept as given apart from its
 * fov, and fitLens limits centre and radius in its own result.
 */
#include "engine/fisheye/FisheyeSettings.h"

#include <algorithm>
#include <cmath>

#include "VEDAVizozuDefs.h"

namespace viz {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Brings an angle into -180 up to but not including 180. fmod keeps the sign of its input, hence
// the added turn: -200 gives -20, then 340, then 160.
float wrapDegrees(float degrees) {
    double wrapped = std::fmod(static_cast<double>(degrees) + 180.0, 360.0);
    if (wrapped < 0) {
        wrapped += 360.0;
    }
    return static_cast<float>(wrapped - 180.0);
}

}  // namespace

std::array<ViewAngles, 4> FisheyeSettings::defaultViews(FisheyeMount mount) {
    switch (mount) {
    case FisheyeMount::Wall:
        return {ViewAngles{-30, 20, 90}, ViewAngles{30, 20, 90}, ViewAngles{-30, -20, 90},
                ViewAngles{30, -20, 90}};
    case FisheyeMount::Table:
        return {ViewAngles{0, 45, 90}, ViewAngles{90, 45, 90}, ViewAngles{180, 45, 90},
                ViewAngles{-90, 45, 90}};
    case FisheyeMount::Ceiling:
        break;
    }
    return {ViewAngles{0, -45, 90}, ViewAngles{90, -45, 90}, ViewAngles{180, -45, 90},
            ViewAngles{-90, -45, 90}};
}

int32_t FisheyeSettings::setMode(intptr_t mode) {
    const intptr_t known =
        RY_FISHEYE_LAYOUT_MASK | RY_FISHEYE_MOUNT_MASK | RY_FISHEYE_SNAPSHOT_VIEW;
    const intptr_t layoutValue = mode & RY_FISHEYE_LAYOUT_MASK;
    const intptr_t mountValue = (mode & RY_FISHEYE_MOUNT_MASK) >> 8;
    if ((mode & ~known) != 0 || layoutValue > RY_FISHEYE_QUAD || mountValue > 2) {
        return RY_E_FISHEYE_MODE;
    }
    const auto newMount = static_cast<FisheyeMount>(mountValue);
    // Repeating the current mount keeps the angles set by setLookAt.
    if (newMount != mount) {
        views = defaultViews(newMount);
    }
    mount = newMount;
    layout = static_cast<FisheyeLayout>(layoutValue);
    snapshotView = (mode & RY_FISHEYE_SNAPSHOT_VIEW) != 0;
    return RY_OK;
}

int32_t FisheyeSettings::setLookAt(intptr_t value, const float *five) {
    if (five == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    if (value != RY_LOOKAT_LENS && (value < 0 || value >= RY_LOOKAT_VIEW_COUNT)) {
        return RY_E_LOOKAT_VALUE;
    }
    // std::clamp would let NaN through, so it is refused first, even in five[3], which a view does
    // not use.
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(five[i])) {
            return RY_E_BAD_ARGUMENT;
        }
    }
    if (value == RY_LOOKAT_LENS) {
        // The picture's size is not known here: the centre and radius are
        // clamped when the lens is fitted to a picture.
        lens.centreX = five[0];
        lens.centreY = five[1];
        lens.radius = five[2];
        lens.fov = std::clamp(five[3], 60.0f, 360.0f);
        return RY_OK;
    }
    ViewAngles &view = views[static_cast<size_t>(value)];
    // fmod of an infinity is NaN, so an infinite pan becomes 0, while clamping handles infinite
    // tilt and fov.
    view.pan = std::isfinite(five[0]) ? wrapDegrees(five[0]) : 0.0f;
    view.tilt = std::clamp(five[1], -90.0f, 90.0f);
    view.fov = std::clamp(five[2], 10.0f, 150.0f);
    return RY_OK;
}

LensFit fitLens(const FisheyeLens &lens, int32_t width, int32_t height) {
    const double w = width;
    const double h = height;
    LensFit fit{};
    fit.centreX = lens.centreX < 0 ? w / 2 : std::min<double>(lens.centreX, w);
    fit.centreY = lens.centreY < 0 ? h / 2 : std::min<double>(lens.centreY, h);
    fit.radius = lens.radius <= 0 ? std::min(w, h) / 2
                                  : std::clamp<double>(lens.radius, 8.0, std::hypot(w, h));
    // Dividing by 360 halves the full angle and converts it to radians: 180 gives pi / 2.
    fit.halfFov = lens.fov * kPi / 360.0;
    return fit;
}

void naturalSize(const FisheyeSettings &settings, int32_t width, int32_t height, int32_t &outWidth,
                 int32_t &outHeight) {
    outWidth = width;
    outHeight = height;
    if (settings.layout == FisheyeLayout::Panorama) {
        // A 1000 x 1000 picture gives 2000 x 500, or 1000 x 500 on a wall.
        outWidth = settings.mount == FisheyeMount::Wall ? width : width * 2;
        outHeight = std::max(height / 2, 2);
    }
}

}  // namespace viz
