#include "engine/port/Reaper.h"

#include <system_error>

#include "engine/base/EngineThread.h"

namespace viz {

Reaper &Reaper::instance() {
    static Reaper reaper;
    return reaper;
}

Reaper::~Reaper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Reaper::adopt(std::function<void()> finish) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(finish));
        if (!thread_.joinable()) {
            // Marked as an engine thread: a close that a finish causes is
            // adopted again instead of joining the reaper from itself.
            try {
                thread_ = std::thread([this] {
                    markEngineThread();
                    run();
                });
            } catch (const std::system_error &) {
                // No thread to be had: the queue is finished at exit, or by
                // the thread a later close manages to start.
            }
        }
    }
    wake_.notify_one();
}

void Reaper::finishClose(std::function<void()> finish) {
    if (onEngineThread()) {
        adopt(std::move(finish));
    } else {
        finish();
    }
}

void Reaper::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            std::function<void()> finish = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            finish();
            finish = nullptr;  // what it held goes here, not under the lock
            lock.lock();
            continue;
        }
        if (quit_) {
            return;
        }
        wake_.wait(lock);
    }
}

}  // namespace viz
