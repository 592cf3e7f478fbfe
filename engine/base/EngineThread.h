// EngineThread.h - a thread the engine starts. Engine threads are marked, so
// that a close made on one (from inside a callback) leaves the join to the
// Reaper instead of waiting for itself.
#pragma once

#include <functional>
#include <thread>

namespace viz {

// Whether the calling thread is one of the engine's.
bool onEngineThread();
// Marks the calling thread as one of the engine's (EngineThread does it).
void markEngineThread();

// One engine thread, joined at the latest when the object goes.
class EngineThread {
public:
    EngineThread() = default;
    ~EngineThread() { join(); }
    EngineThread(const EngineThread &) = delete;
    EngineThread &operator=(const EngineThread &) = delete;

    // Runs `body` on a new, marked thread, unless one was started already
    // and not joined; throws std::system_error when no thread is to be had.
    void start(std::function<void()> body);
    // Returns once the thread ended; its body must have been told to stop.
    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Lets the thread end on its own (a close made on the thread itself).
    void detach() {
        if (thread_.joinable()) {
            thread_.detach();
        }
    }
    bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

private:
    std::thread thread_;
};

}  // namespace viz
