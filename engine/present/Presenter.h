// Presenter.h - hands a port's pictures to the host and to the output: the
// decode callback with the picture as decoded (no copy), then, when the output shows
// pictures or a draw callback wants them, the conversion into the output's
// surface (dewarped for a fisheye layout, with the port's shapes drawn), the
// draw callback and the output's endFrame. Runs on the port's engine thread
// only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/PortBridges.h"
#include "engine/fisheye/DewarpStage.h"
#include "engine/output/VideoOutput.h"
#include "engine/present/PictureConverter.h"
#include "engine/shapes/ShapeList.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace viz {

class Presenter {
public:
    Presenter(uint32_t port, PortBridges &bridges);

    void setOutput(std::unique_ptr<VideoOutput> output);

    // The decode callback for a newly presented picture.
    void deliver(const AVFrame *picture, uint32_t timestamp, uint32_t number, bool keyFrame,
                 int32_t frameRate);

    // Shows `part` of the picture (see clipToPicture) on the output: in its
    // own shape between black bars, or stretched to the whole window.
    void show(const AVFrame *picture, const PixelRect &part, bool stretch);

    // The fisheye settings and shapes of the pictures shown from now on.
    void setView(const FisheyeSettings &fisheye, ShapeSnapshot shapes) {
        dewarp_.setSettings(fisheye);
        shapes_ = std::move(shapes);
    }

    // Lets the output handle its window events; true when the last picture
    // should be shown again.
    bool pollEvents();
    // Whether the output has events to poll at all.
    bool hasEvents() const { return output_->hasEvents(); }

private:
    bool compose(const AVFrame *picture, const PixelRect &part, const Surface &surface);

    uint32_t port_;
    PortBridges &bridges_;
    std::unique_ptr<VideoOutput> output_;
    PictureConverter converter_;
    DewarpStage dewarp_;
    ShapeSnapshot shapes_ = std::make_shared<const std::vector<Shape>>();
};

}  // namespace viz
