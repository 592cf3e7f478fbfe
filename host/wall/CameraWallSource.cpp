/*
 * Adapts a camera's event queue to the wall's pull interface: the feed thread blocks in Next,
 * which turns events into either a video frame or an updated state, and gets 0 once the camera has
 * failed or a stop was asked for. State, stream info and failure text are written there under one
 * mutex, and other threads read them as copies. The camera is started as soon as the adapter is
 * built, not at the first Next, and stopped when it is destroyed.
 */
#include <atomic>
#include <mutex>

#include "CameraSource.h"
#include "WallSource.h"

namespace {

// This bounds how long a stop can go unnoticed while the camera delivers nothing; a longer wait
// would delay the join of the feed thread.
constexpr auto kEventWait = std::chrono::milliseconds(100);

// Failed becomes Ended because the camera source gives up there: Next returns 0 on the same event.
// The return after the switch serves values outside the enumerators.
WallState FromCamera(camera::CameraState state) {
    switch (state) {
    case camera::CameraState::Connecting:
        return WallState::Connecting;
    case camera::CameraState::Playing:
        return WallState::Playing;
    case camera::CameraState::Stalled:
        return WallState::Stalled;
    case camera::CameraState::Reconnecting:
        return WallState::Reconnecting;
    case camera::CameraState::Failed:
        return WallState::Ended;
    }
    return WallState::Ended;
}

// A camera, its units handed out as they arrive: the camera sets the pace.
class CameraWallSource final : public WallSource {
public:
    explicit CameraWallSource(std::unique_ptr<camera::CameraSource> source)
        : source_(std::move(source)) {
        source_->Start();
    }
    ~CameraWallSource() override { source_->Stop(); }

    int Next(StreamFrame &frame) override {
        camera::CameraEvent event;
        while (!stopped_) {
            if (!source_->Next(event, kEventWait))
                continue;
            if (event.kind == camera::CameraEvent::kState) {
                std::lock_guard<std::mutex> lock(mutex_);
                // State and info change under the same lock, so a reader that has seen Playing
                // finds the info of that stream already filled in.
                state_ = FromCamera(event.state);
                if (event.state == camera::CameraState::Playing) {
                    // Taken anew at each Playing event, so a camera that comes back with another
                    // picture size updates it. Any coding other than H265 is named h264.
                    info_.codec = event.info.codec;
                    info_.codecName = event.info.codec == rycodec::Coding::H265 ? "hevc" : "h264";
                    info_.formatName = "rtsp";
                    // Where the parameter sets did not tell, the labels are placed
                    // for a picture of this size.
                    info_.width = event.info.width > 0 ? event.info.width : 1920;
                    info_.height = event.info.height > 0 ? event.info.height : 1080;
                    info_.frameRate = event.info.frameRate > 0 ? event.info.frameRate : 25;
                }
                if (event.state == camera::CameraState::Failed) {
                    // The state is already Ended here, and the text is stored before Next returns
                    // 0, so it can be read once the feed is over.
                    problem_ = event.text;
                    return 0;
                }
                continue;
            }
            if (event.unit.audio)
                continue;  // the wall plays no sound
            frame.data = std::move(event.unit.data);
            frame.keyFrame = event.unit.keyFrame;
            frame.timestampMs = event.unit.timestampMs;
            // The unit brings a single time, which serves for both decoding and display.
            frame.decodeMs = event.unit.timestampMs;
            frame.audio = false;
            frame.counted = false;
            return 1;
        }
        return 0;
    }

    // Only the flag: the source's calls stay on the feed thread, which sees
    // it within one wait for an event.
    void Stop() override { stopped_ = true; }

    WallState State() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }

    StreamInfo Info() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return info_;
    }

    std::string Problem() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return problem_;
    }

private:
    std::unique_ptr<camera::CameraSource> source_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    WallState state_ = WallState::Connecting;
    StreamInfo info_;
    std::string problem_;
};

}  // namespace

std::unique_ptr<WallSource> OpenCameraSource(const std::string &url, const CameraChoices &choices,
                                             std::string &error) {
    camera::CameraSettings settings;
    settings.url = url;
    settings.transport = choices.udp ? camera::Transport::Udp : camera::Transport::Tcp;
    settings.retries = choices.retries;
    settings.stallMs = choices.stallMs;
    std::unique_ptr<camera::CameraSource> source = camera::CreateCameraSource(settings, error);
    // On failure the caller gets null with error as CreateCameraSource left it, and no adapter is
    // built, so nothing is started.
    if (!source)
        return nullptr;
    return std::make_unique<CameraWallSource>(std::move(source));
}
