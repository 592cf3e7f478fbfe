// FisheyeSettings.h - what a port's fisheye calls set: the layout, the mount,
// four virtual views and the lens, with the range checks and clamping of
// RY_SetWindowMode and RY_SetLookAtParam (values in RYDisplay.h).
#pragma once

#include <array>
#include <cstdint>

namespace viz {

enum class FisheyeLayout : int32_t {
    AsSent = 0,
    Single = 1,
    Panorama = 2,
    DualPanorama = 3,
    Quad = 4
};
enum class FisheyeMount : int32_t { Ceiling = 0, Wall = 1, Table = 2 };

struct ViewAngles {
    float pan = 0;   // degrees, -180 to 180, positive to the right
    float tilt = 0;  // degrees, -90 to 90, positive up
    float fov = 90;  // horizontal, degrees
    bool operator==(const ViewAngles &) const = default;
};

// Values below 0 (centre) or up to 0 (radius) mean the default fit.
struct FisheyeLens {
    float centreX = -1;
    float centreY = -1;
    float radius = 0;
    float fov = 180;
    bool operator==(const FisheyeLens &) const = default;
};

struct FisheyeSettings {
    FisheyeLayout layout = FisheyeLayout::AsSent;
    FisheyeMount mount = FisheyeMount::Ceiling;
    bool snapshotView = false;
    std::array<ViewAngles, 4> views = defaultViews(FisheyeMount::Ceiling);
    FisheyeLens lens;

    bool dewarps() const { return layout != FisheyeLayout::AsSent; }
    bool sameGeometry(const FisheyeSettings &other) const {
        return layout == other.layout && mount == other.mount && views == other.views &&
               lens == other.lens;
    }

    static std::array<ViewAngles, 4> defaultViews(FisheyeMount mount);

    // RY_SetWindowMode and RY_SetLookAtParam: RY_OK, or the status of the
    // refusal with the settings unchanged.
    int32_t setMode(intptr_t mode);
    int32_t setLookAt(intptr_t value, const float *five);
};

// The lens fitted to a width x height picture: centre and radius in pixels,
// half the field of view in radians.
struct LensFit {
    double centreX;
    double centreY;
    double radius;
    double halfFov;
};
LensFit fitLens(const FisheyeLens &lens, int32_t width, int32_t height);

// The size of the dewarped picture when no window sets it.
void naturalSize(const FisheyeSettings &settings, int32_t width, int32_t height, int32_t &outWidth,
                 int32_t &outHeight);

}  // namespace viz
