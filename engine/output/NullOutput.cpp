// The headless video output: pictures are converted only for a draw callback
// and shown nowhere.
#include "engine/output/SurfaceMemory.h"
#include "engine/output/VideoOutput.h"

namespace viz {
namespace {

class NullOutput final : public VideoOutput {
public:
    bool showsPictures() const override { return false; }

    void targetSize(int32_t sourceWidth, int32_t sourceHeight, int32_t &width,
                    int32_t &height) override {
        width = sourceWidth;
        height = sourceHeight;
    }

    Surface beginFrame(int32_t width, int32_t height) override {
        return memory_.take(width, height);
    }

    int32_t endFrame() override { return 0; }
    bool pollEvents() override { return false; }
    bool hasEvents() const override { return false; }

private:
    SurfaceMemory memory_;
};

}  // namespace

std::unique_ptr<VideoOutput> createNullOutput() { return std::make_unique<NullOutput>(); }

}  // namespace viz
