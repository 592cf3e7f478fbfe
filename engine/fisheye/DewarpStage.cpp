/*
 * Turns a fisheye picture into its dewarped view, either into a surface for display or into a new
 * frame. Planar 4:2:0 pictures are sampled plane by plane and converted afterwards; other formats
 * are converted to 32-bit pixels first and sampled once. Both routes refresh one cached map and
 * then split the output into bands over threads. The map and the scratch frames are kept between
 * calls and have no lock, so calls on one stage must not overlap.
 */
#include "engine/fisheye/DewarpStage.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/fisheye/Dewarper.h"
#include "engine/shapes/ShapePainter.h"

namespace viz {
namespace {

// The two formats share a plane layout and differ in sample range, so one path serves both and
// just the black level changes.
bool isPlanar420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// Runs work(band) for `parts` bands, band 0 on the caller's thread. Small
// pictures stay on one thread; a thread that cannot be had leaves its band
// to the caller.
void inBands(int parts, int32_t pixels, const std::function<void(Band)> &work) {
    // The count is of output pixels: 320 x 240 gives 76800, below 230400, and runs as the single
    // band 0 of 1.
    if (pixels < 640 * 360) {
        parts = 1;
    }
    std::vector<std::thread> helpers;
    std::vector<int> leftOver;
    for (int part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(work, Band{part, parts});
        } catch (const std::system_error &) {
            // The band keeps its number and the total, so the split stays the same: with 4 parts
            // and part 2 refused, the caller runs 0 and then 2 while helpers run 1 and 3.
            leftOver.push_back(part);
        }
    }
    work(Band{0, parts});
    for (const int part : leftOver) {
        work(Band{part, parts});
    }
    // The work refers to the caller's locals, so no helper may outlive this call.
    for (std::thread &helper : helpers) {
        helper.join();
    }
}

}  // namespace

DewarpStage::~DewarpStage() {
    av_frame_free(&planar_);
    av_frame_free(&withShapes_);
}

void DewarpStage::naturalSize(const AVFrame *picture, int32_t &width, int32_t &height) const {
    viz::naturalSize(settings_, picture->width, picture->height, width, height);
}

void DewarpStage::prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                          int32_t height) {
    const int32_t sizes[4] = {sourceWidth, sourceHeight, width, height};
    // Building the map is the costly step, so it is skipped while geometry and all four sizes
    // match. Calls that alternate between two output sizes rebuild it each time.
    if (haveMap_ && built_.sameGeometry(settings_) && std::equal(sizes, sizes + 4, builtSize_)) {
        return;
    }
    map_.build(settings_, sourceWidth, sourceHeight, width, height);
    built_ = settings_;
    std::copy(sizes, sizes + 4, builtSize_);
    haveMap_ = true;
}

bool DewarpStage::dewarpPlanar(const AVFrame *picture, AVFrame *target, int32_t width,
                               int32_t height) {
    if (!isPlanar420(picture->format) || width <= 0 || height <= 0) {
        return false;
    }
    // A new frame has width 0 and so always gets its buffer here; a kept one is reused until size
    // or format changes.
    if (target->width != width || target->height != height || target->format != picture->format) {
        av_frame_unref(target);
        target->format = picture->format;
        target->width = width;
        target->height = height;
        if (av_frame_get_buffer(target, 0) < 0) {
            // Unref also resets the size fields, so the next call sees a mismatch and allocates
            // again.
            av_frame_unref(target);
            return false;
        }
    }
    av_frame_copy_props(target, picture);
    keepColours(picture, target);
    // Must finish before the bands start, since they all read the map at once.
    prepare(picture->width, picture->height, width, height);
    inBands(threads_, width * height, [&](Band band) {
        const auto view = [&](int plane, int shift) {
            // Chroma sizes round up: a width of 1921 gives (1921 + 1) >> 1 = 961 samples.
            return PlaneView{picture->data[plane], (picture->width + shift) >> shift,
                             (picture->height + shift) >> shift, picture->linesize[plane]};
        };
        const auto out = [&](int plane, int shift) {
            return PlaneTarget{target->data[plane], (width + shift) >> shift,
                               (height + shift) >> shift, target->linesize[plane]};
        };
        // Luma black is 0 in full range and 16 in limited range; 128 is neutral chroma in both.
        const uint8_t black = picture->format == AV_PIX_FMT_YUVJ420P ? 0 : 16;
        dewarpPlane8(map_, view(0, 0), out(0, 0), 0, black, band);
        dewarpChroma8(map_, view(1, 1), view(2, 1), out(1, 1), out(2, 1), 128, band);
    });
    return true;
}

bool DewarpStage::render(const AVFrame *picture, const Surface &surface,
                         PictureConverter &converter, const ShapeSnapshot &shapes) {
    if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0) {
        return false;
    }
    const PixelRect whole{0, 0, surface.width, surface.height};
    if (isPlanar420(picture->format)) {
        if (planar_ == nullptr && (planar_ = av_frame_alloc()) == nullptr) {
            return false;
        }
        const AVFrame *source = picture;
        // Shapes go on before dewarping, so they bend with the picture. They are blended into a
        // copy, which leaves the caller's frame untouched.
        if (!shapes->empty()) {
            if (withShapes_ == nullptr && (withShapes_ = av_frame_alloc()) == nullptr) {
                return false;
            }
            if (withShapes_->width != picture->width || withShapes_->height != picture->height ||
                withShapes_->format != picture->format) {
                av_frame_unref(withShapes_);
                withShapes_->format = picture->format;
                withShapes_->width = picture->width;
                withShapes_->height = picture->height;
                if (av_frame_get_buffer(withShapes_, 0) < 0) {
                    av_frame_unref(withShapes_);
                    return false;
                }
            }
            if (av_frame_copy(withShapes_, picture) < 0) {
                return false;
            }
            // av_frame_copy moves only the samples; colour properties and timestamps need this
            // second call.
            av_frame_copy_props(withShapes_, picture);
            overlay_.update(shapes, picture->width, picture->height);
            overlay_.blendInto(withShapes_);
            source = withShapes_;
        }
        return dewarpPlanar(source, planar_, surface.width, surface.height) &&
               converter.toSurface(planar_, whole, surface);
    }
    const Surface source = source_.take(picture->width, picture->height);
    if (source.pixels == nullptr ||
        !converter.toSurface(picture, PixelRect{0, 0, picture->width, picture->height}, source)) {
        return false;
    }
    // The converted pixels are already the stage's own, so shapes are painted straight onto them
    // without another copy.
    paintShapes(*shapes, source, ShapeMapping{});
    prepare(picture->width, picture->height, surface.width, surface.height);
    inBands(threads_, surface.width * surface.height, [&](Band band) {
        dewarpPlane32(map_, PlaneView{source.pixels, source.width, source.height, source.stride},
                      PlaneTarget{surface.pixels, surface.width, surface.height, surface.stride},
                      band);
    });
    return true;
}

// Returns a frame the caller must free, or null on failure, as av_frame_free clears the pointer.
// No shapes are drawn on either path.
AVFrame *DewarpStage::dewarpedPicture(const AVFrame *picture) {
    int32_t width = 0;
    int32_t height = 0;
    naturalSize(picture, width, height);
    AVFrame *out = av_frame_alloc();
    if (out == nullptr) {
        return nullptr;
    }
    if (isPlanar420(picture->format)) {
        if (!dewarpPlanar(picture, out, width, height)) {
            av_frame_free(&out);
        }
        return out;
    }
    // Other formats: dewarped in BGRX, which the image writer takes as well.
    PictureConverter converter;
    out->format = AV_PIX_FMT_BGR0;
    out->width = width;
    out->height = height;
    if (av_frame_get_buffer(out, 0) < 0 ||
        !render(picture, Surface{out->data[0], width, height, out->linesize[0]}, converter,
                std::make_shared<const std::vector<Shape>>())) {
        av_frame_free(&out);
    }
    return out;
}

}  // namespace viz
