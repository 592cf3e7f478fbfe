// FileSound.h - a record file's audio packets, held from the reader until
// the file's clock (the presenter's last picture and when it was due)
// reaches them, then handed to the port's sound RY_SOUND_START_MS early, the
// jitter buffer's start delay, so that the sound of timestamp T plays with
// the picture of timestamp T. Only at speed 1/1, playing, not paused; at
// another speed the packets pass unheard at their pace.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/PortSound.h"
#include "engine/file/FilePace.h"
#include "engine/port/PortState.h"

namespace viz {

class FileSound {
public:
    // How far ahead of the file's clock a packet goes to the sound.
    static constexpr int32_t kLeadMs = RY_SOUND_START_MS + RY_SOUND_PERIOD_MS / 2;
    // A packet this late is dropped (a stall, a jump of the pictures); one
    // less late plays, and what it is late the drift check below takes back
    // once the sound plays.
    static constexpr int32_t kLateMs = 100;
    // Sound queued this much beyond where the clock says it should be is
    // dropped down to it (a device slower than the clock).
    static constexpr int32_t kDriftMs = 20;
    // Packets held at most; the reader's read-ahead keeps far fewer.
    static constexpr size_t kMaxPackets = 4096;

    // Plays on `pace`, the clock the file's pictures are presented on.
    FileSound(PortState &state, PortSound &sound, std::shared_ptr<const FilePace> pace)
        : state_(state),
          sound_(sound),
          pace_(std::move(pace)) {}
    ~FileSound() { stop(); }
    FileSound(const FileSound &) = delete;
    FileSound &operator=(const FileSound &) = delete;

    void start(uint16_t coder);  // the feeding thread, for a stream of `coder`
    void stop();                 // joins it and forgets what is held
    void clear();                // forgets what is held (a buffer reset)
    // One packet from the reader, in file order.
    void push(std::vector<uint8_t> data, uint32_t timestampMs);

private:
    struct Packet {
        std::vector<uint8_t> data;
        uint32_t timestampMs;
    };
    void run();

    PortState &state_;
    PortSound &sound_;
    const std::shared_ptr<const FilePace> pace_;
    uint16_t coder_ = 0;
    std::mutex mutex_;  // everything below
    std::condition_variable wake_;
    std::deque<Packet> packets_;
    bool stop_ = false;
    bool started_ = false;  // the sound runs: packets go on as they are due
    std::thread thread_;
};

}  // namespace viz
