// The headless video output: pictures are converted only for a draw callback
// and shown nowhere.
#include <vector>

#include "engine/output/VideoOutput.h"

namespace viz {
namespace {

// Passes the source size through unchanged and lends out one reused buffer for the pixels.
class NullOutput final : public VideoOutput {
public:
    bool showsPictures() const override { return false; }

    void targetSize(int32_t sourceWidth, int32_t sourceHeight, int32_t &width,
                    int32_t &height) override {
        width = sourceWidth;
        height = sourceHeight;
    }

    Surface beginFrame(int32_t width, int32_t height) override {
        // An empty surface has null pixels, which tells the presenter there is nothing to fill.
        if (width <= 0 || height <= 0) {
            return {};
        }
        // Rows are packed without padding: 1920 x 1080 gives a stride of 7680 and 8294400 bytes.
        const size_t stride = static_cast<size_t>(width) * 4;
        // May move the buffer, so a surface from an earlier beginFrame must not be used after
        // this.
        buffer_.resize(stride * static_cast<size_t>(height));
        return Surface{buffer_.data(), width, height, static_cast<int32_t>(stride)};
    }

    int32_t endFrame() override { return 0; }
    bool pollEvents() override { return false; }

private:
    std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<VideoOutput> createNullOutput() { return std::make_unique<NullOutput>(); }

}  // namespace viz
