// Time the presenter's RGB conversion takes per picture: full-HD BT.709
// pictures into a surface of their own size (headless, snapshots) and scaled
// into windows, one of the pictures' shape and one with bars to paint.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/present/PictureConverter.h"
#include "engine/present/PicturePlacement.h"

namespace {

// Pictures cycled through, more than the caches hold: a picture the
// decoder just put out is not in the presenting core's cache either, and a
// loop over one hot picture favours access patterns a cold one punishes.
constexpr int kPictures = 24;

AVFrame *noisePicture() {
    AVFrame *picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 1920;
    picture->height = 1080;
    picture->colorspace = AVCOL_SPC_BT709;
    if (av_frame_get_buffer(picture, 0) < 0) {
        av_frame_free(&picture);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? picture->height : picture->height / 2;
        for (int i = 0; i < picture->linesize[plane] * rows; ++i) {
            picture->data[plane][i] = static_cast<uint8_t>(std::rand());
        }
    }
    return picture;
}

void convertPictures(benchmark::State &state) {
    const int surfaceWidth = static_cast<int>(state.range(0));
    const int surfaceHeight = static_cast<int>(state.range(1));
    std::vector<AVFrame *> pictures;
    for (int i = 0; i < kPictures; ++i) {
        pictures.push_back(noisePicture());
        if (pictures.back() == nullptr) {
            state.SkipWithError("no picture");
            break;
        }
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(surfaceWidth) * surfaceHeight * 4);
    const viz::Surface surface{pixels.data(), surfaceWidth, surfaceHeight, surfaceWidth * 4};
    viz::PictureConverter converter;
    const viz::PixelRect part{0, 0, 1920, 1080};
    size_t next = 0;
    for (auto _ : state) {
        if (pictures.back() == nullptr) {
            break;
        }
        const AVFrame *picture = pictures[next++ % pictures.size()];
        const viz::PixelRect place = viz::placePicture(picture->width, picture->height, 1, 1,
                                                       surfaceWidth, surfaceHeight, false);
        viz::paintOutside(surface, place);
        const viz::Surface inside{surface.pixels + place.top * surface.stride + place.left * 4,
                                  place.right - place.left, place.bottom - place.top,
                                  surface.stride};
        if (!converter.toSurface(picture, part, inside)) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    for (AVFrame *&picture : pictures) {
        av_frame_free(&picture);
    }
}

BENCHMARK(convertPictures)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})  // its own size
    ->Args({1280, 720})   // a window of its shape
    ->Args({1280, 1024})  // bars above and below
    ->Args({480, 270})    // a tile of a 4 x 4 wall
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
