#include "engine/present/Presenter.h"

#include "VEDAVizozuDefs.h"
#include "engine/present/PicturePlacement.h"
#include "engine/present/PictureRecord.h"
#include "engine/shapes/ShapePainter.h"

namespace viz {

Presenter::Presenter(uint32_t port, PortBridges &bridges)
    : port_(port),
      bridges_(bridges),
      output_(createNullOutput()) {}

void Presenter::setOutput(std::unique_ptr<VideoOutput> output) {
    // Null is replaced by a null output so that the other methods can use output_ without a check.
    // The previous output is destroyed by this assignment.
    output_ = output ? std::move(output) : createNullOutput();
}

void Presenter::deliver(const AVFrame *picture, uint32_t timestamp, uint32_t number, bool keyFrame,
                        int32_t frameRate) {
    const auto decode = bridges_.decode.load();
    if (decode.bridge == nullptr) {
        return;  // no conversion nobody asked for
    }
    size_t size = 0;
    const RyPicture record = describePicture(picture, size);
    const RyFrameInfo info{picture->width, picture->height,  timestamp,
                           number,         keyFrame ? 1 : 0, frameRate};
    // The record and info are locals passed by address, so the callback must copy whatever it
    // wants to keep after it returns.
    decode.bridge(reinterpret_cast<intptr_t>(&record), static_cast<intptr_t>(size), picture->width,
                  picture->height, static_cast<intptr_t>(number), static_cast<intptr_t>(timestamp),
                  &info, decode.user);
}

void Presenter::show(const AVFrame *picture, const PixelRect &part, bool stretch) {
    const auto draw = bridges_.draw.load();
    if (draw.bridge == nullptr && (!output_->showsPictures() || !output_->visible())) {
        return;  // nobody would see it
    }
    const int32_t partWidth = part.right - part.left;
    const int32_t partHeight = part.bottom - part.top;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sourceWidth = partWidth;
    int32_t sourceHeight = partHeight;
    if (dewarp_.active()) {
        dewarp_.naturalSize(picture, sourceWidth, sourceHeight);
    }
    output_->targetSize(sourceWidth, sourceHeight, width, height);
    const Surface surface = output_->beginFrame(width, height);
    if (surface.pixels == nullptr) {
        return;
    }
    // Headless, the surface is the picture at its own size. A dewarped view
    // is made for the surface's shape and fills it; a panorama keeps equal
    // angles per pixel, as a plain picture keeps its shape.
    const bool fill = stretch || !output_->showsPictures();
    int32_t across = 0;
    int32_t down = 0;
    PixelRect place{0, 0, surface.width, surface.height};
    if (!dewarp_.active()) {
        place = placePicture(partWidth, partHeight, picture->sample_aspect_ratio.num,
                             picture->sample_aspect_ratio.den, surface.width, surface.height, fill);
    } else if (dewarp_.panoramaDegrees(across, down)) {
        place = placePicture(across, down, 1, 1, surface.width, surface.height, fill);
    }
    const Surface inside{surface.pixels + static_cast<ptrdiff_t>(place.top) * surface.stride +
                             static_cast<ptrdiff_t>(place.left) * 4,
                         place.right - place.left, place.bottom - place.top, surface.stride};
    if (!compose(picture, part, inside)) {
        return;
    }
    // After the picture: the scaler's stores past a row's last pixel land
    // in the bars.
    paintOutside(surface, place);
    if (draw.bridge != nullptr) {
        RyDrawPicture record{surface.width,  surface.height,           surface.stride,
                             RY_PIXELS_BGRX, surface.pixels,           place.left,
                             place.top,      place.right - place.left, place.bottom - place.top};
        draw.bridge(static_cast<intptr_t>(port_), reinterpret_cast<intptr_t>(&record), draw.user);
    }
    output_->endFrame();
}

// The picture in the surface: dewarped with the shapes drawn on the camera's
// picture first, or its shown part scaled with the shapes mapped onto it.
bool Presenter::compose(const AVFrame *picture, const PixelRect &part, const Surface &surface) {
    if (dewarp_.active()) {
        return dewarp_.render(picture, surface, converter_, shapes_);
    }
    if (!converter_.toSurface(picture, part, surface)) {
        return false;
    }
    // A part 640 wide on a surface 1280 wide gives 2.0. The axes are scaled apart because
    // stretching or non-square samples make them differ.
    const double scaleX = static_cast<double>(surface.width) / (part.right - part.left);
    const double scaleY = static_cast<double>(surface.height) / (part.bottom - part.top);
    // Shapes come after the conversion, which would otherwise overwrite them.
    paintShapes(*shapes_, surface,
                ShapeMapping{static_cast<double>(part.left), static_cast<double>(part.top), scaleX,
                             scaleY});
    return true;
}

bool Presenter::pollEvents() { return output_->pollEvents(); }

}  // namespace viz
