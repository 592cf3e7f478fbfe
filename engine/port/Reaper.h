// Reaper.h - finishes closes that cannot finish on the thread that asked.
//
// Joining an engine object's threads from one of the engine's own threads
// (a host closing from inside a callback) would wait for itself, or for a
// thread that waits for this one. Such a close shuts the object's bridges
// at once (BridgeGate) and hands the rest, the join and the free, to the
// reaper's one thread. The thread starts with the first such close and ends
// with the process.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace viz {

class Reaper {
public:
    // Made before any table of engine objects, so that it outlives them.
    static Reaper &instance();

    Reaper() = default;
    ~Reaper();  // finishes what is queued, then ends the thread
    Reaper(const Reaper &) = delete;
    Reaper &operator=(const Reaper &) = delete;

    // Runs `finish` on the reaper's thread, soon.
    void adopt(std::function<void()> finish);

    // Runs `finish` at once on a host thread, or on the reaper's thread when
    // called on one of the engine's threads.
    void finishClose(std::function<void()> finish);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace viz
