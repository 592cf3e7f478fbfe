// Fisheye views and shapes at the sizes that matter: a 2048 x 2048 fisheye
// picture shown at 1920 x 1080. Figures: rebuilding the map after a look-at
// change, dewarping one picture on one core (single view and quad), and
// drawing 100 shapes on a 1080p surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VEDAVizozuDefs.h"
#include "engine/fisheye/DewarpStage.h"
#include "engine/fisheye/Dewarper.h"
#include "engine/shapes/ShapePainter.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr int32_t kSource = 2048;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// A textured 4:2:0 picture, so the sampler reads real memory.
AVFrame *makeFisheye() {
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kSource;
    frame->height = kSource;
    av_frame_get_buffer(frame, 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int size = plane == 0 ? kSource : kSource / 2;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<uint8_t>((x * 7 + y * 13 + plane * 50) & 0xff);
            }
        }
    }
    return frame;
}

viz::FisheyeSettings settingsFor(intptr_t mode) {
    viz::FisheyeSettings settings;
    settings.setMode(mode);
    return settings;
}

void BM_MapRebuild(benchmark::State &state) {
    viz::DewarpStage stage;
    viz::FisheyeSettings settings = settingsFor(state.range(0));
    float pan = 0;
    for (auto _ : state) {
        pan += 1.0f;
        const float five[5] = {pan, -40, 80, 0, 0};
        settings.setLookAt(0, five);
        stage.setSettings(settings);
        stage.prepare(kSource, kSource, kWidth, kHeight);
        benchmark::DoNotOptimize(stage.map().tiles().data());
    }
}
BENCHMARK(BM_MapRebuild)
    ->Arg(RY_FISHEYE_SINGLE)
    ->Arg(RY_FISHEYE_QUAD)
    ->Arg(RY_FISHEYE_PANORAMA)
    ->Unit(benchmark::kMillisecond);

// One picture, Y, U and V planes, into a 1920 x 1080 4:2:0 frame.
void BM_DewarpPlanar(benchmark::State &state) {
    AVFrame *source = makeFisheye();
    AVFrame *target = av_frame_alloc();
    viz::DewarpStage stage;
    stage.setSettings(settingsFor(state.range(0)));
    stage.setThreads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stage.dewarpPlanar(source, target, kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    av_frame_free(&target);
    av_frame_free(&source);
}
// Arguments: the layout, and the threads sharing a picture (1: one core).
BENCHMARK(BM_DewarpPlanar)
    ->ArgsProduct({{RY_FISHEYE_SINGLE, RY_FISHEYE_QUAD, RY_FISHEYE_PANORAMA,
                    RY_FISHEYE_DUAL_PANORAMA},
                   {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The quad view with each view at 45 degrees: as many degrees per output
// pixel as the single view's 90 over twice the width, so both read the
// fisheye picture at the same density. At the default 90 degrees each quad
// view reads it twice as sparsely, which costs cache misses, not work.
void BM_DewarpQuadAtSingleScale(benchmark::State &state) {
    AVFrame *source = makeFisheye();
    AVFrame *target = av_frame_alloc();
    viz::FisheyeSettings settings = settingsFor(RY_FISHEYE_QUAD);
    for (int view = 0; view < 4; ++view) {
        const viz::ViewAngles angles = settings.views[static_cast<size_t>(view)];
        const float five[5] = {angles.pan, angles.tilt, 45, 0, 0};
        settings.setLookAt(view, five);
    }
    viz::DewarpStage stage;
    stage.setSettings(settings);
    stage.setThreads(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stage.dewarpPlanar(source, target, kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    av_frame_free(&target);
    av_frame_free(&source);
}
BENCHMARK(BM_DewarpQuadAtSingleScale)->UseRealTime()->Unit(benchmark::kMillisecond);

// The path with shapes: a BGRX picture into a BGRX surface.
void BM_DewarpBgrx(benchmark::State &state) {
    std::vector<uint8_t> source(static_cast<size_t>(kSource) * kSource * 4, 90);
    std::vector<uint8_t> target(static_cast<size_t>(kWidth) * kHeight * 4);
    viz::DewarpStage stage;
    stage.setSettings(settingsFor(state.range(0)));
    stage.prepare(kSource, kSource, kWidth, kHeight);
    for (auto _ : state) {
        viz::dewarpPlane32(stage.map(),
                           viz::PlaneView{source.data(), kSource, kSource, kSource * 4},
                           viz::PlaneTarget{target.data(), kWidth, kHeight, kWidth * 4});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DewarpBgrx)
    ->Arg(RY_FISHEYE_SINGLE)
    ->Arg(RY_FISHEYE_QUAD)
    ->Unit(benchmark::kMillisecond);

// 100 shapes of every kind, a tenth of them filled, over a 1080p picture.
std::vector<viz::Shape> hundredShapes() {
    std::vector<viz::Shape> shapes;
    for (int i = 0; i < 100; ++i) {
        viz::Shape shape;
        shape.id = i;
        RyShape &r = shape.record;
        r.size = sizeof r;
        r.kind = 1 + i % 5;
        r.color = 0xc000ff00u + static_cast<uint32_t>(i);
        r.flags = (i % 10 == 0) ? RY_SHAPE_FILLED : 0;
        r.lineWidth = 2;
        r.fontSize = 18;
        r.pointCount = r.kind == RY_SHAPE_TEXT ? 1 : (r.kind <= RY_SHAPE_LINE ? 2 : 6);
        const float x = static_cast<float>((i * 173) % 1700);
        const float y = static_cast<float>((i * 97) % 900);
        for (int p = 0; p < r.pointCount; ++p) {
            r.points[p] = RyShapePoint{x + 120 * std::cos(static_cast<float>(p) * 1.05f),
                                       y + 80 * std::sin(static_cast<float>(p) * 1.05f)};
        }
        std::strcpy(r.text, "person 0.97");
        shapes.push_back(shape);
    }
    return shapes;
}

// Drawing them on a 1080p surface.
void BM_PaintShapes(benchmark::State &state) {
    const std::vector<viz::Shape> shapes = hundredShapes();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 40);
    const viz::Surface surface{pixels.data(), kWidth, kHeight, kWidth * 4};
    for (auto _ : state) {
        viz::paintShapes(shapes, surface, viz::ShapeMapping{});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintShapes)->Unit(benchmark::kMillisecond);

// The presenter's whole fisheye step into a 1080p BGRX surface (map kept,
// dewarp, conversion), without shapes and with the 100 shapes laid on the
// picture first (their layer drawn once, blended into each picture).
void BM_FisheyeToSurface(benchmark::State &state) {
    AVFrame *source = makeFisheye();
    viz::DewarpStage stage;
    stage.setSettings(settingsFor(RY_FISHEYE_SINGLE));
    stage.setThreads(1);
    viz::PictureConverter converter;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    const viz::Surface surface{pixels.data(), kWidth, kHeight, kWidth * 4};
    const auto shapes = std::make_shared<const std::vector<viz::Shape>>(
        state.range(0) ? hundredShapes() : std::vector<viz::Shape>{});
    for (auto _ : state) {
        benchmark::DoNotOptimize(stage.render(source, surface, converter, shapes));
        benchmark::ClobberMemory();
    }
    av_frame_free(&source);
}
BENCHMARK(BM_FisheyeToSurface)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
