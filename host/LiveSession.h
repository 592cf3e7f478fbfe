// One live stream played through libRYDisplay.so's exports, fed and
// controlled as a camera client does.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "RYDisplay.h"
#include "StreamReader.h"

// Told of each picture shown, on the player's presenter thread.
class PictureWatcher {
public:
    virtual ~PictureWatcher() = default;
    // The position callback: the picture's FrameHeader.wordA.
    virtual void Shown(uint32_t position) = 0;
    // Whether Drawn is wanted: the library then draws every picture for it.
    virtual bool WantsPixels() const { return false; }
    // The draw callback's picture (a RyDrawPicture), after Shown.
    virtual void Drawn(const void *) {}
};

class LiveSession {
public:
    LiveSession() = default;
    ~LiveSession();  // stops and closes what is still open
    LiveSession(const LiveSession &) = delete;
    LiveSession &operator=(const LiveSession &) = delete;

    // Before Open: who is told of the pictures shown (null: nobody).
    void SetWatcher(PictureWatcher *watcher) { watcher_ = watcher; }
    // RyOpenCodecObject with the stream's descriptor, then the message and
    // position callbacks (and the draw callback for a watcher that wants
    // pixels). Returns the open's status (1 on success).
    int32_t Open(const StreamInfo &info);
    // RySetDisplayMode and RyStartPlay into window (0 headless).
    int32_t Start(uint32_t window, int displayMode);
    // RyInputData for one frame (an audio frame with MediaType 1).
    int32_t Input(const StreamFrame &frame);
    // RyOpenSound.
    int32_t OpenSound();
    // RyPlayerCtrl; speed is read for RY_CTRL_SET_SPEED only.
    int32_t Control(int32_t command, const std::string &speed = {});
    // RySnapshot to path (format by its extension).
    int32_t Snapshot(const std::string &path);
    // RyStartRecord into path (RecordParams with every word 0) and
    // RyStopRecord, which returns once the file is complete.
    int32_t StartRecord(const std::string &path);
    void StopRecord();
    // How often the message callback received a recording message (270..279).
    uint64_t RecordMessages(int32_t code) const;
    void Stop();
    void Close();
    CodecContext *Context() { return &context_; }

    uint64_t PicturesShown() const { return shown_.load(std::memory_order_acquire); }
    // How often the message callback received code (25 first picture, 26 key
    // frame needed, 27 unsupported coder, 28 input overflow).
    uint64_t Messages(int32_t code) const;

private:
    static void OnMessage(int32_t code, const void *recordParams, intptr_t user);
    static void OnPosition(const void *positionFrame, intptr_t user);
    static void OnDraw(intptr_t drawValue, intptr_t user);

    CodecContext context_{};
    StreamInfo info_;
    bool open_ = false;
    bool playing_ = false;
    std::atomic<uint64_t> shown_{0};
    std::atomic<uint64_t> messages_[4]{};         // codes 25..28 as the host sees them
    std::atomic<uint64_t> recordMessages_[10]{};  // codes 270..279
    bool recording_ = false;
    PictureWatcher *watcher_ = nullptr;
};
