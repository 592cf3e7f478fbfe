// HostStream.h - a host's live stream through the exports, headless: one
// CodecContext whose message, position and draw callbacks record what
// arrives (every message code, the timestamp of every picture shown, the
// size of each drawn picture and, when asked, a hash of its pixels), with the
// Recording's waits. The callbacks come from the library's threads.
#pragma once

#include <algorithm>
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
#include "Recording.h"
#include "TestMedia.h"
#include "VEDAVizozuDefs.h"

namespace rytest {

constexpr int32_t kDisplayDropped = -1;      // the display's answer while it waits for a key frame
constexpr int32_t kHostKeyFrameNeeded = 26;  // RY_MSG_KEY_FRAME_NEEDED as the host sees it

struct DrawnSize {
    int32_t width, height;
    bool surfaceValid;  // pixels set, BGRX, rows at least width * 4 bytes apart
};

class HostStream : public Recording {
public:
    // With `hashPictures`, each draw also records an MD5 of the picture's
    // pixel rows under the position shown last (the draw of a picture
    // follows its position on the same thread).
    explicit HostStream(const MediaSpec &spec, bool hashPictures = false)
        : spec_(spec),
          context_(liveStreamContext(spec)),
          hashPictures_(hashPictures) {}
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
        return attachMessages() &&
               RySetPlayerPositionCallback(&context_, &HostStream::onPosition, self()) == 0 &&
               RySetVideoDrawCallback(&context_, &HostStream::onDraw, self()) == 0;
    }
    // The message callback alone, for a stream that only sounds.
    bool attachMessages() {
        return RySetPlayerMessageCallback(&context_, &HostStream::onMessage, self()) == 0;
    }

    // Plays headless (window 0).
    int32_t startPlay() {
        PlayRecord record;
        std::memset(&record, 0, sizeof record);
        return RyStartPlay(&context_, &record);
    }
    int32_t play(int32_t mode = RY_PLAY_LOW_LATENCY) {
        RySetDisplayMode(&context_, mode);
        return startPlay();
    }
    // Opens the stream, sets the callbacks and plays headless in `mode`.
    bool start(int32_t mode) {
        if (open() != 1)
            return false;
        RySetDisplayMode(&context_, mode);
        return attach() && startPlay() == 0;
    }

    int32_t feed(const MediaFrame &frame, uint32_t timestampMs) {
        return feed(frame, spec_, timestampMs);
    }
    int32_t feed(const MediaFrame &frame, const MediaSpec &spec, uint32_t timestampMs) {
        const FrameHeader header = frameHeader(frame, spec, timestampMs);
        return RyInputData(&context_, &header);
    }
    // One frame as it is; a busy engine is waited for and given the frame again.
    int32_t feedTaken(const MediaFrame &frame, uint32_t timestampMs) {
        int32_t status;
        while ((status = feed(frame, timestampMs)) == RY_E_BUSY)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return status;
    }

    int32_t control(int32_t command, const char *speed = "") {
        PlayerCtrlCommand record;
        std::memset(&record, 0, sizeof record);
        record.command = command;
        std::strncpy(record.speed, speed, sizeof record.speed - 1);
        return RyPlayerCtrl(&context_, &record);
    }

    bool waitPositions(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return waitFor([&] { return positionCount() >= count; }, timeout);
    }
    // Waits for the hashes of `count` drawn pictures.
    bool waitDrawn(size_t count) {
        return waitFor([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return hashes_.size() >= count;
        });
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
    // Position shown -> hash of the picture drawn for it ("none" without pixels).
    std::map<uint32_t, std::string> hashes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hashes_;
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
    intptr_t self() { return reinterpret_cast<intptr_t>(this); }

    static void onMessage(int32_t code, const void *, intptr_t user) {
        reinterpret_cast<HostStream *>(user)->noteMessage(code);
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
        std::string hash = "none";
        if (self->hashPictures_ && picture && picture->pixels && picture->width > 0 &&
            picture->height > 0) {
            std::vector<uint8_t> rows;
            const size_t row = static_cast<size_t>(picture->width) * 4;
            for (int32_t y = 0; y < picture->height; ++y) {
                const uint8_t *p = picture->pixels + static_cast<size_t>(y) * picture->stride;
                rows.insert(rows.end(), p, p + row);
            }
            hash = md5Hex(rows.data(), rows.size());
        }
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->draws_.push_back(size);
        if (self->hashPictures_ && !self->positions_.empty())
            self->hashes_.emplace(self->positions_.back(), hash);
        self->changed_.notify_all();
    }

    MediaSpec spec_;
    CodecContext context_;
    const bool hashPictures_;
    std::vector<uint32_t> positions_;
    std::vector<DrawnSize> draws_;
    std::map<uint32_t, std::string> hashes_;
    bool cleanFrames_ = true;
};

// A HostStream whose context names a record file instead of a stream.
class FileHost : public HostStream {
public:
    explicit FileHost(const std::string &path) : HostStream(MediaSpec{}) {
        CodecContext *c = context();
        c->objectType = RY_OBJECT_RECORD_FILE;
        std::memset(&c->u, 0, sizeof c->u);
        std::strncpy(c->u.path, path.c_str(), sizeof c->u.path - 1);
    }
};

}  // namespace rytest
