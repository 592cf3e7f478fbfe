// DisplayFixture.h - opening displays through the exports on the player
// double, and building the host's records, for the display tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "display/DisplayInterface.h"
#include "double/PlayerDouble.h"

namespace displaytest {

inline StreamDescriptor descriptor(uint8_t videoCoder = RY_CODER_H264, uint16_t frameRate = 25) {
    StreamDescriptor d{};
    d.videoCoder = videoCoder;
    d.audioCoder = 3;
    d.width = 640;
    d.height = 480;
    d.frameRate = frameRate;
    return d;
}

// A frame header with its own data block (byte 4 chosen by the test).
struct Frame {
    FrameHeader header{};
    std::vector<uint8_t> data;

    Frame(uint8_t coder, std::vector<uint8_t> bytes, uint32_t frameKind = 0,
          uint16_t frameRate = 25)
        : data(std::move(bytes)) {
        header.coder = coder;
        header.frameKind = frameKind;
        header.frameRate = frameRate;
        header.data = data.data();
        header.dataLength = static_cast<int32_t>(data.size());
    }
    Frame(const Frame &) = delete;  // header.data points into this frame
    Frame &operator=(const Frame &) = delete;
    const FrameHeader *get() const { return &header; }
};

inline std::vector<uint8_t> h264Sps() { return {0, 0, 0, 1, 0x67, 0x42, 0x00}; }
inline std::vector<uint8_t> h264Slice() { return {0, 0, 0, 1, 0x41, 0x9a, 0x00}; }
inline std::vector<uint8_t> h265Vps() { return {0, 0, 0, 1, 0x40, 0x01, 0x0c}; }
inline std::vector<uint8_t> h265Slice() { return {0, 0, 0, 1, 0x02, 0x01, 0xd0}; }

inline MediaInfo mediaInfoOf(const std::vector<uint8_t> &bytes) {
    MediaInfo info{};
    EXPECT_EQ(bytes.size(), sizeof info);
    std::memcpy(&info, bytes.data(), std::min(bytes.size(), sizeof info));
    return info;
}

inline intptr_t addressOf(const void *p) { return reinterpret_cast<intptr_t>(p); }

// Each test starts with a fresh double and an empty context.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { playerdouble::reset(); }
    void TearDown() override {
        // Tests leave the context open on purpose at times; close quietly.
        if (context.object != nullptr) {
            ::testing::internal::CaptureStdout();
            RyCloseCodecObject(&context);
            ::testing::internal::GetCapturedStdout();
        }
    }

    // Opens a live display; the test's calls start after the open.
    ry::RYDisplay *openLive(const StreamDescriptor &d = descriptor()) {
        context = CodecContext{};
        context.objectType = RY_OBJECT_LIVE_STREAM;
        context.u.stream = d;
        return openContext();
    }

    ry::RYDisplay *openFile(const char *path = "/rec/a.ryf") {
        context = CodecContext{};
        context.objectType = RY_OBJECT_RECORD_FILE;
        std::strncpy(context.u.path, path, sizeof context.u.path - 1);
        return openContext();
    }

    ry::RYDisplay *display() {
        return ry::objectOf<ry::RYDisplay>(&context, ry::ObjectKind::Display);
    }

    // Forgets the calls made so far, keeping registrations and scripts.
    size_t mark() { return playerdouble::calls().size(); }
    std::vector<std::string> namesSince(size_t from) {
        auto names = playerdouble::callNames();
        return {names.begin() + static_cast<std::ptrdiff_t>(std::min(from, names.size())),
                names.end()};
    }
    std::vector<playerdouble::Call> callsSince(size_t from) {
        auto all = playerdouble::calls();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    CodecContext context{};

private:
    ry::RYDisplay *openContext() {
        ::testing::internal::CaptureStdout();
        const int32_t result = RyOpenCodecObject(&context);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 1);
        return display();
    }
};

}  // namespace displaytest
