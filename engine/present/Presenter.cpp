#include "engine/present/Presenter.h"

#include "VEDAVizozuDefs.h"
#include "engine/present/PicturePlacement.h"
#include "engine/present/PictureRecord.h"

namespace viz {

Presenter::Presenter(uint32_t port, PortBridges &bridges)
    : port_(port), bridges_(bridges), output_(createNullOutput()) {}

void Presenter::setOutput(std::unique_ptr<VideoOutput> output) {
    output_ = output ? std::move(output) : createNullOutput();
}

void Presenter::deliver(const AVFrame *picture, uint32_t timestamp, uint32_t number,
                        bool keyFrame, int32_t frameRate) {
    const auto decode = bridges_.decode.load();
    if (decode.bridge == nullptr) {
        return;  // no conversion nobody asked for
    }
    size_t size = 0;
    const RyPicture record = describePicture(picture, size);
    const RyFrameInfo info{picture->width, picture->height, timestamp, number,
                           keyFrame ? 1 : 0, frameRate};
    decode.bridge(reinterpret_cast<intptr_t>(&record), static_cast<intptr_t>(size), picture->width,
                  picture->height, static_cast<intptr_t>(number), static_cast<intptr_t>(timestamp),
                  &info, decode.user);
}

void Presenter::show(const AVFrame *picture, const PixelRect &part, bool stretch) {
    const auto draw = bridges_.draw.load();
    if (!output_->showsPictures() && draw.bridge == nullptr) {
        return;
    }
    const int32_t partWidth = part.right - part.left;
    const int32_t partHeight = part.bottom - part.top;
    int32_t width = 0;
    int32_t height = 0;
    output_->targetSize(partWidth, partHeight, width, height);
    const Surface surface = output_->beginFrame(width, height);
    if (surface.pixels == nullptr) {
        return;
    }
    // Headless, the surface is the picture at its own size.
    const PixelRect place =
        placePicture(partWidth, partHeight, picture->sample_aspect_ratio.num,
                     picture->sample_aspect_ratio.den, surface.width, surface.height,
                     stretch || !output_->showsPictures());
    paintOutside(surface, place);
    const Surface inside{surface.pixels + static_cast<ptrdiff_t>(place.top) * surface.stride +
                             static_cast<ptrdiff_t>(place.left) * 4,
                         place.right - place.left, place.bottom - place.top, surface.stride};
    if (!converter_.toSurface(picture, part, inside)) {
        return;
    }
    if (draw.bridge != nullptr) {
        RyDrawPicture record{surface.width, surface.height, surface.stride, RY_PIXELS_BGRX,
                             surface.pixels, place.left, place.top, place.right - place.left,
                             place.bottom - place.top};
        draw.bridge(static_cast<intptr_t>(port_), reinterpret_cast<intptr_t>(&record), draw.user);
    }
    output_->endFrame();
}

bool Presenter::pollEvents() { return output_->pollEvents(); }

}  // namespace viz
