// HostStream.h - a host's live stream through the exports: one CodecContext
// with message, position and draw callbacks that record what arrives, and
// waits that poll for a condition with generous timeouts.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "RYDisplay.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"

namespace rytest {

struct DrawnSize {
    int32_t width, height;
    bool surfaceValid;  // pixels set, BGRX, rows at least width * 4 bytes apart
};

class HostStream {
public:
    explicit HostStream(const MediaSpec &spec) : spec_(spec), context_(liveStreamContext(spec)) {}
    ~HostStream() { close(); }
    HostStream(const HostStream &) = delete;
    HostStream &operator=(const HostStream &) = delete;

    CodecContext *context() { return &context_; }

    // Runs inside the position callback, after the position was recorded,
    // without the recorder's lock; set before the stream plays.
    std::function<void(uint32_t position)> inPositionCallback;

    int32_t open() { return RyOpenCodecObject(&context_); }
    int32_t close() { return context_.object ? RyCloseCodecObject(&context_) : -1; }

    // Registers the three recording callbacks.
    bool attach() {
        const auto self = reinterpret_cast<intptr_t>(this);
        return RySetPlayerMessageCallback(&context_, &HostStream::onMessage, self) == 0 &&
               RySetPlayerPositionCallback(&context_, &HostStream::onPosition, self) == 0 &&
               RySetVideoDrawCallback(&context_, &HostStream::onDraw, self) == 0;
    }

    int32_t play(int32_t mode = RY_PLAY_LOW_LATENCY) {
        RySetDisplayMode(&context_, mode);
        PlayRecord record;
        std::memset(&record, 0, sizeof record);  // window 0: headless
        return RyStartPlay(&context_, &record);
    }

    int32_t feed(const MediaFrame &frame, uint32_t timestampMs) {
        return feed(frame, spec_, timestampMs);
    }
    int32_t feed(const MediaFrame &frame, const MediaSpec &spec, uint32_t timestampMs) {
        const FrameHeader header = frameHeader(frame, spec, timestampMs);
        return RyInputData(&context_, &header);
    }

    int32_t control(int32_t command, const char *speed = "") {
        PlayerCtrlCommand record;
        std::memset(&record, 0, sizeof record);
        record.command = command;
        std::strncpy(record.speed, speed, sizeof record.speed - 1);
        return RyPlayerCtrl(&context_, &record);
    }

    // Polls `done` (called without the recorder's lock, so it may use the
    // accessors below) until it holds or the timeout passes.
    bool waitFor(const std::function<bool()> &done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (done())
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return false;
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(20)));
        }
    }
    bool waitPositions(size_t count) {
        return waitFor([&] { return positionCount() >= count; });
    }
    bool waitMessage(int32_t code) {
        return waitFor([&] { return messages(code) > 0; });
    }
    // True when no further position arrives for `quiet` (a one-sided check: a
    // slow machine only makes it pass more easily).
    bool staysAt(size_t count, std::chrono::milliseconds quiet) {
        return !waitFor([&] { return positionCount() > count; }, quiet);
    }

    std::vector<uint32_t> positions() {
        std::lock_guard<std::mutex> lock(mutex_);
        return positions_;
    }
    size_t positionCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return positions_.size();
    }
    std::vector<DrawnSize> draws() {
        std::lock_guard<std::mutex> lock(mutex_);
        return draws_;
    }
    size_t messages(int32_t code) {
        std::lock_guard<std::mutex> lock(mutex_);
        return countOf(code);
    }
    size_t callbacks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return positions_.size() + draws_.size() + messages_.size();
    }
    // True when every PositionFrame had only its position bytes set.
    bool positionFramesClean() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cleanFrames_;
    }

private:
    size_t countOf(int32_t code) const {
        size_t n = 0;
        for (int32_t m : messages_)
            n += m == code ? 1u : 0u;
        return n;
    }

    static void onMessage(int32_t code, const void *, intptr_t user) {
        auto *self = reinterpret_cast<HostStream *>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.push_back(code);
        self->changed_.notify_all();
    }
    static void onPosition(const void *frame, intptr_t user) {
        auto *self = reinterpret_cast<HostStream *>(user);
        PositionFrame copy;
        std::memcpy(&copy, frame, sizeof copy);
        bool clean = true;
        for (uint8_t b : copy.zero0)
            clean = clean && b == 0;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->positions_.push_back(copy.position);
            self->cleanFrames_ = self->cleanFrames_ && clean;
        }
        if (self->inPositionCallback)
            self->inPositionCallback(copy.position);
        self->changed_.notify_all();
    }
    static void onDraw(intptr_t drawValue, intptr_t user) {
        auto *self = reinterpret_cast<HostStream *>(user);
        const auto *picture = reinterpret_cast<const RyDrawPicture *>(drawValue);
        DrawnSize size{-1, -1, false};
        if (picture) {
            size = {picture->width, picture->height,
                    picture->pixels != nullptr && picture->format == RY_PIXELS_BGRX &&
                        picture->stride >= picture->width * 4};
        }
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->draws_.push_back(size);
        self->changed_.notify_all();
    }

    MediaSpec spec_;
    CodecContext context_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> positions_;
    std::vector<DrawnSize> draws_;
    std::vector<int32_t> messages_;
    bool cleanFrames_ = true;
};

}  // namespace rytest
