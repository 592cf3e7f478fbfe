// PictureRecorder.h - a host's live stream through the exports, headless,
// recording the timestamp of every picture shown (position callback), a hash
// of its drawn pixels (draw callback, which follows its position on the same
// thread) and every message code.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RYDisplay.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"

namespace rytest {

constexpr int32_t kDisplayDropped = -1;      // the display's answer while it waits for a key frame
constexpr int32_t kHostKeyFrameNeeded = 26;  // RY_MSG_KEY_FRAME_NEEDED as the host sees it

// Calls into the engine come from the test's thread, while the three static callbacks fill the
// lists under mutex_ and signal changed_. The usual order is construct, start, feed, then one of
// the waits, then read a copy of what was recorded. The callbacks hold this object's address,
// which is why it can't be copied: a copy would also close the same engine handle.
class PictureRecorder {
public:
    // Size, frame count and key frame interval keep MediaSpec's defaults, so the frames fed should
    // come from a 320x240 stream of the same coder.
    PictureRecorder(int coder, int frameRate) {
        spec_.coder = coder;
        spec_.frameRate = frameRate;
        context_ = liveStreamContext(spec_);
    }
    // Runs while mutex_ and the lists still exist, so a callback that arrives during the close
    // finds them alive.
    ~PictureRecorder() { close(); }
    PictureRecorder(const PictureRecorder &) = delete;
    PictureRecorder &operator=(const PictureRecorder &) = delete;

    // Opens the stream, sets the callbacks and plays headless in `mode`.
    bool start(int32_t mode) {
        // Opening reports success as 1, whereas the calls below report it as 0.
        if (RyOpenCodecObject(&context_) != 1)
            return false;
        const auto self = reinterpret_cast<intptr_t>(this);
        RySetDisplayMode(&context_, mode);
        PlayRecord record;
        std::memset(&record, 0, sizeof record);
        // The callbacks are set before play starts, so that the first picture is recorded too. The
        // chain stops at the first call that fails; the object then stays open until close() or
        // the destructor releases it.
        return RySetPlayerMessageCallback(&context_, &PictureRecorder::onMessage, self) == 0 &&
               RySetPlayerPositionCallback(&context_, &PictureRecorder::onPosition, self) == 0 &&
               RySetVideoDrawCallback(&context_, &PictureRecorder::onDraw, self) == 0 &&
               RyStartPlay(&context_, &record) == 0;
    }
    void close() {
        // The context starts zeroed, so a recorder that was never started has nothing to close.
        if (context_.object)
            RyCloseCodecObject(&context_);
    }

    // One frame as it is; a busy engine is waited for and given the frame again.
    int32_t feed(const MediaFrame &frame, uint32_t timestampMs) {
        const FrameHeader header = frameHeader(frame, spec_, timestampMs);
        int32_t status;
        // Just RY_E_BUSY leads to another try, with the same header. Any other status, success or
        // error, goes back to the caller.
        while ((status = RyInputData(&context_, &header)) == RY_E_BUSY)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return status;
    }
    int32_t control(int32_t command) {
        PlayerCtrlCommand record;
        std::memset(&record, 0, sizeof record);
        record.command = command;
        return RyPlayerCtrl(&context_, &record);
    }

    // Checks `done` at least once, even with a zero timeout, and once more after the last wait.
    // `done` is called without mutex_ held, because the predicates lock it themselves and a
    // std::mutex can't be locked twice by one thread.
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
            // A callback may signal between the check of `done` and this lock, and that signal is
            // lost. Waiting in steps of 10 ms bounds the delay: with a 35 ms timeout the steps end
            // near 10, 20, 30 and 35 ms.
            changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
        }
    }
    bool waitPositions(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return waitFor([&] { return positionCount() >= count; }, timeout);
    }
    // True when no position beyond `count` arrives for `quiet`.
    bool staysAt(size_t count, std::chrono::milliseconds quiet) {
        // Returns false as soon as one more position arrives; a true answer takes the whole of
        // `quiet`.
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
    // The draw of a picture follows its position: wait for both.
    bool waitDrawn(size_t count) {
        // Counts distinct timestamps, not draws: two pictures both stamped 0 make one entry.
        return waitFor([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return hashes_.size() >= count;
        });
    }
    std::map<uint32_t, std::string> hashes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hashes_;
    }
    size_t messages(int32_t code) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (int32_t m : messages_)
            n += m == code ? 1u : 0u;
        return n;
    }

private:
    static void onMessage(int32_t code, const void *, intptr_t user) {
        auto *self = reinterpret_cast<PictureRecorder *>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.push_back(code);
        self->changed_.notify_all();
    }
    static void onPosition(const void *frame, intptr_t user) {
        auto *self = reinterpret_cast<PictureRecorder *>(user);
        PositionFrame copy;
        // The frame arrives as an untyped pointer; copying its bytes asks nothing of its
        // alignment.
        std::memcpy(&copy, frame, sizeof copy);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->positions_.push_back(copy.position);
        self->changed_.notify_all();
    }
    static void onDraw(intptr_t drawValue, intptr_t user) {
        auto *self = reinterpret_cast<PictureRecorder *>(user);
        const auto *picture = reinterpret_cast<const RyDrawPicture *>(drawValue);
        std::string hash = "none";
        if (picture && picture->pixels && picture->width > 0 && picture->height > 0) {
            std::vector<uint8_t> rows;
            // Four bytes a pixel: a width of 320 gives 1280 bytes. Copying just these from each
            // row leaves out any padding up to the stride, so equal pictures hash equally whatever
            // their stride.
            const size_t row = static_cast<size_t>(picture->width) * 4;
            for (int32_t y = 0; y < picture->height; ++y) {
                const uint8_t *p = picture->pixels + static_cast<size_t>(y) * picture->stride;
                rows.insert(rows.end(), p, p + row);
            }
            hash = md5Hex(rows.data(), rows.size());
        }
        // The hash is worked out before the lock is taken, so readers don't wait for it.
        std::lock_guard<std::mutex> lock(self->mutex_);
        // The latest position names the picture being drawn, and a draw before any position is not
        // recorded. emplace keeps the first hash when a timestamp comes again.
        if (!self->positions_.empty())
            self->hashes_.emplace(self->positions_.back(), hash);
        self->changed_.notify_all();
    }

    MediaSpec spec_;
    CodecContext context_;
    // Guards positions_, hashes_ and messages_, which the callbacks write and the accessors copy
    // or count.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> positions_;
    std::map<uint32_t, std::string> hashes_;
    std::vector<int32_t> messages_;
};

}  // namespace rytest
