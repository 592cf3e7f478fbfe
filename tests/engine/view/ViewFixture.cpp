/*
 * Builds the synthetic fisheye streams and reference pictures by running ffmpeg, and records what
 * an engine port draws. Streams are encoded into a temporary directory on first use and kept in
 * function-local statics, so later calls reuse the files and the parsed access units. A ViewPort
 * is fed those units; the draw callback appends a copy of each surface to a list that the mutex
 * guards and the condition variable announces. Tests change a setting, call settled() for the
 * resulting picture, and compare it by pixel or by psnr().
 */
#include "ViewFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace viewt {
namespace {

// Any non-zero status throws, so a failed ffmpeg run stops the caller before it reads the output.
std::string run(const std::string &command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    return command;
}

}  // namespace

const std::string &fisheyeStreamPath(Chroma chroma) {
    static rytest::TempDir dir;
    static auto make = [](const char *format, const char *name) {
        const std::string out = dir.file(name);
        // One group of kFrames pictures with scene cuts off gives a single key frame, the first,
        // so decoding has to begin at index 0. Without B-frames, coding order is also display
        // order.
        std::ostringstream cmd;
        // A panorama of the test pattern wrapped onto a 180-degree circle.
        cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
               "testsrc2=size=1024x512:rate=25"
            << " -frames:v " << kFrames
            << " -vf \"v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=" << kFisheyeSize
            << ":h=" << kFisheyeSize << ":interp=linear,format=" << format << "\""
            << " -c:v libx264 -crf 8 -g " << kFrames
            << " -bf 0 -x264-params repeat-headers=1:scenecut=0"
            << " -f h264 " << out;
        run(cmd.str());
        return out;
    };
    static const std::string yuv420 = make("yuv420p", "fisheye.h264");
    if (chroma == Chroma::Yuv420) {
        return yuv420;
    }
    // Reached only when 4:2:2 is asked for, so other runs are spared the second encode.
    static const std::string yuv422 = make("yuv422p", "fisheye422.h264");
    return yuv422;
}

const std::vector<rytest::MediaFrame> &fisheyeStream(Chroma chroma) {
    static const std::vector<rytest::MediaFrame> yuv420 =
        rytest::splitAccessUnits(rytest::readFile(fisheyeStreamPath()), RY_CODER_H264);
    if (chroma == Chroma::Yuv420) {
        return yuv420;
    }
    static const std::vector<rytest::MediaFrame> yuv422 = rytest::splitAccessUnits(
        rytest::readFile(fisheyeStreamPath(Chroma::Yuv422)), RY_CODER_H264);
    return yuv422;
}

Pixels referenceView(const std::string &filter, int width, int height, Chroma chroma) {
    static rytest::TempDir dir;
    static int count = 0;
    // The counter gives each call its own file, so an earlier result is not overwritten.
    const std::string out = dir.file("view" + std::to_string(++count) + ".bgr0");
    run("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + fisheyeStreamPath(chroma) +
        " -frames:v 1 -filter_complex \"" + filter + ",format=bgr0\" -f rawvideo " + out);
    Pixels pixels{width, height, rytest::readFile(out)};
    if (pixels.bytes.size() != static_cast<size_t>(width) * height * 4) {
        throw std::runtime_error("reference of another size: " + filter);
    }
    return pixels;
}

// Pictures of different size score 0, which fails a minimum threshold, and identical ones score 99
// instead of dividing by zero. A mean squared error of 1 gives about 48.1 dB.
double psnr(const Pixels &a, const Pixels &b) {
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size()) {
        return 0;
    }
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        // The fourth byte of a BGRX pixel is padding and carries no colour.
        if (i % 4 == 3) {
            continue;
        }
        const double d = static_cast<double>(a.bytes[i]) - b.bytes[i];
        sum += d * d;
        ++count;
    }
    const double mse = sum / static_cast<double>(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

ViewPort::ViewPort() {
    MediaInfo info{};
    info.videoCoder = RY_CODER_H264;
    info.frameRate = 25;
    if (RY_OpenStream(&info, &port_) != RY_OK) {
        throw std::runtime_error("RY_OpenStream failed");
    }
    // Registered before play starts, so the first picture is recorded too. The engine keeps this
    // object's address, one reason the class cannot be copied.
    RY_SetDrawCallBack(port_, &ViewPort::drawBridge, this);
    RY_Play2(port_, 0, RY_PLAY_LOW_LATENCY);
}

ViewPort::~ViewPort() { RY_CloseStream(port_); }

void ViewPort::feed(size_t from, size_t to, Chroma chroma) {
    const auto &frames = fisheyeStream(chroma);
    for (size_t i = from; i < to && i < frames.size(); ++i) {
        MediaInfo info{};
        info.videoCoder = RY_CODER_H264;
        info.keyFrame = frames[i].keyFrame ? 1 : 0;
        // Steps by 1000 / 25 = 40 per frame, matching the stream's rate: index 3 gets 120.
        info.wordA = static_cast<uint32_t>(i * 40);
        RY_InputData(port_, frames[i].data.data(), static_cast<int32_t>(frames[i].data.size()),
                     &info);
    }
}

size_t ViewPort::draws() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_.size();
}

bool ViewPort::waitDraws(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so a draw that came before the call counts. After
    // 20 seconds without one the result is false.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return drawn_.size() > count; });
}

Pixels ViewPort::last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_.empty() ? Pixels{} : drawn_.back();
}

void ViewPort::drawBridge(intptr_t, intptr_t value, void *user) {
    auto *self = static_cast<ViewPort *>(user);
    const auto &picture = *reinterpret_cast<const RyDrawPicture *>(value);
    // Runs before mutex_ is taken, so the hook may call draws() or last() without deadlock.
    if (self->onDraw != nullptr) {
        self->onDraw(picture, self->onDrawUser);
    }
    Pixels copy{picture.width, picture.height, {}};
    copy.bytes.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    // Copied row by row because the stride may differ from width * 4, while Pixels is tightly
    // packed.
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(&copy.bytes[static_cast<size_t>(y) * picture.width * 4],
                    picture.pixels + static_cast<ptrdiff_t>(y) * picture.stride,
                    static_cast<size_t>(picture.width) * 4);
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->drawn_.push_back(std::move(copy));
    self->changed_.notify_all();
}

Pixels settled(ViewPort &view) {
    size_t count = view.draws();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const size_t now = view.draws();
        if (now == count) {
            break;
        }
        count = now;
    }
    // A draw that was under way may still show the old settings; the one
    // after the next finished draw started after the changes.
    for (int round = 0; round < 2; ++round) {
        // Counted before the refresh; otherwise a draw finishing in between would be included and
        // the wait could time out.
        count = view.draws();
        EXPECT_EQ(RY_Refresh(view.port()), RY_OK);
        EXPECT_TRUE(view.waitDraws(count));
    }
    return view.last();
}

}  // namespace viewt
