// Pictures per second the X11 window driver puts on a window of a private
// Xvfb, with MIT-SHM images and with XPutImage, at a full-HD window and at
// a tile of a 4 x 4 wall. The surface is filled each time, as the presenter
// converts into it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "TestWindow.h"
#include "XvfbServer.h"
#include "engine/output/X11Output.h"

namespace {

void putPictures(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const bool sharedMemory = state.range(2) != 0;
    rytest::TestWindow window(0, 0, width, height);
    int32_t status = 0;
    auto output = viz::createX11Output(window.id(), viz::X11OutputOptions{sharedMemory}, &status);
    if (!window.ok() || output == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    uint8_t shade = 0;
    for (auto _ : state) {
        const viz::Surface surface = output->beginFrame(width, height);
        for (int32_t y = 0; y < surface.height; ++y) {
            std::memset(surface.pixels + static_cast<ptrdiff_t>(y) * surface.stride, shade,
                        static_cast<size_t>(surface.width) * 4);
        }
        ++shade;
        if (output->endFrame() != 0) {
            state.SkipWithError("endFrame failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 4);
    state.SetLabel(sharedMemory ? "MIT-SHM" : "XPutImage");
}

BENCHMARK(putPictures)
    ->ArgNames({"width", "height", "shm"})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({480, 270, 1})
    ->Args({480, 270, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    rytest::XvfbServer server("1920x1080x24");
    if (server.name().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
