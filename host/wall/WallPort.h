// One input of the wall: its own live port (RyOpenCodecObject), fed from a
// thread of its own at the stream's pace, playing into its tile's window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "LiveSession.h"
#include "WallSource.h"

class WallPort {
public:
    // number: the tile's number from 1; window 0 plays headless.
    WallPort(int number, std::string name, std::unique_ptr<WallSource> source, uint32_t window,
             int displayMode);
    ~WallPort();  // RequestStop() and Close()
    WallPort(const WallPort &) = delete;
    WallPort &operator=(const WallPort &) = delete;

    void Start();
    // Ends the feed; Close() then stops and closes the port.
    void RequestStop();
    void Close();

    int Number() const { return number_; }
    const std::string &Name() const { return name_; }
    // The source's state, stalled where pictures stopped coming for a while.
    WallState State() const;
    uint64_t PicturesShown() const { return session_.PicturesShown(); }
    std::string Problem() const;
    // Whether the port plays, so that its window shows its pictures and its label.
    bool Opened() const { return opened_.load(); }
    bool HasPicture() const { return PicturesShown() > 0; }

    // Draws the tile's label (number, name, state) as shapes over the picture,
    // sized for a tile of width x height window pixels.
    void Label(WallState state, int width, int height);

    // The label's text.
    std::string LabelText(WallState state) const;

private:
    using Clock = std::chrono::steady_clock;
    void Run();
    // Feeds one frame, trying again while the port is busy; false once stopped.
    bool Feed(const StreamFrame &frame);
    // After the input's last frame: until its pictures came, or none for a while.
    void Drain();

    const int number_;
    const std::string name_;
    std::unique_ptr<WallSource> source_;
    const uint32_t window_;
    const int displayMode_;
    // Calls on the port's context come from its feed thread and the wall's
    // thread (labels): one at a time.
    mutable std::mutex context_;
    LiveSession session_;
    StreamInfo info_;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::string problem_;  // under context_
    std::atomic<bool> failed_{false};
    std::atomic<bool> drained_{false};  // the input ended and its last pictures came
    uint64_t taken_ = 0;                // frames the port took
    // When the pictures last moved on, as State() saw them.
    mutable std::atomic<int64_t> lastPictureMs_{0};
    mutable std::atomic<uint64_t> lastShown_{0};
    const Clock::time_point started_ = Clock::now();
};
