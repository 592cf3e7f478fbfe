// DewarpStage.h - a presenter's fisheye step: turns the camera's round
// picture into the layout of its FisheyeSettings at the surface's size. The
// map is rebuilt only when the geometry or a size changed. Pictures in 8-bit
// 4:2:0 are dewarped plane by plane and converted afterwards (the cheap
// path), with the shapes laid onto a copy of their planes first; in other
// formats the picture is converted to BGRX, the shapes are drawn on it, and
// the BGRX picture is dewarped.
#pragma once

#include <cstdint>

#include "engine/fisheye/DewarpMap.h"
#include "engine/fisheye/FisheyeSettings.h"
#include "engine/output/SurfaceMemory.h"
#include "engine/output/VideoOutput.h"
#include "engine/present/PictureConverter.h"
#include "engine/shapes/ShapeList.h"
#include "engine/shapes/ShapeOverlay.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {

class DewarpStage {
public:
    // Sampling a 1080p picture takes a core several milliseconds; shared by
    // a few threads it stays well inside a frame's time.
    static constexpr int kDefaultThreads = 4;

    DewarpStage() = default;
    ~DewarpStage();
    DewarpStage(const DewarpStage &) = delete;
    DewarpStage &operator=(const DewarpStage &) = delete;

    void setSettings(const FisheyeSettings &settings) { settings_ = settings; }

    // Threads that share the sampling of one picture (1: only the caller's).
    void setThreads(int threads) { threads_ = threads < 1 ? 1 : threads; }
    bool active() const { return settings_.dewarps(); }

    // The degrees the layout spans when it is a panorama (see
    // viz::panoramaDegrees); false for views made for any shape.
    bool panoramaDegrees(int32_t &across, int32_t &down) const {
        return viz::panoramaDegrees(settings_, across, down);
    }

    // The dewarped picture's size when no window sets it.
    void naturalSize(const AVFrame *picture, int32_t &width, int32_t &height) const;

    // Fills the surface with the dewarped picture, the shapes drawn on the
    // camera's picture first. False on failure.
    bool render(const AVFrame *picture, const Surface &surface, PictureConverter &converter,
                const ShapeSnapshot &shapes);

    // The dewarped picture at its natural size, without shapes, as a new
    // frame in the picture's format family (4:2:0) for an image file; null
    // on failure.
    AVFrame *dewarpedPicture(const AVFrame *picture);

    // Builds the map for a source and an output size (kept when nothing
    // changed); public for the benchmark.
    void prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height);
    const DewarpMap &map() const { return map_; }

    // Dewarps an 8-bit 4:2:0 picture into `target` (allocated to width x
    // height in the picture's format when it does not match). False on
    // failure or for another format.
    bool dewarpPlanar(const AVFrame *picture, AVFrame *target, int32_t width, int32_t height);

private:
    FisheyeSettings settings_;
    int threads_ = kDefaultThreads;
    FisheyeSettings built_;
    int32_t builtSize_[4] = {};
    bool haveMap_ = false;
    DewarpMap map_;
    AVFrame *planar_ = nullptr;
    AVFrame *withShapes_ = nullptr;  // a copy of the camera's picture with the shapes on it
    ShapeOverlay overlay_;
    SurfaceMemory source_;  // the camera's picture in BGRX
};

}  // namespace viz
