// Recording.h - what the test recorders share: one lock over what the
// library's threads hand back, a signal when it changes, the message codes
// that arrived, and waits that poll a condition with a timeout (generous by
// default, as the tests run on loaded machines; never a timing assertion).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace rytest {

class Recording {
public:
    // Polls `done` (called without the lock, so it may use the recorder's
    // accessors) until it holds or the timeout passes.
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
            changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)));
        }
    }
    bool waitMessage(int32_t code) {
        return waitFor([&] { return messages(code) > 0; });
    }
    size_t messages(int32_t code) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<size_t>(std::count(messages_.begin(), messages_.end(), code));
    }

protected:
    // From a callback: records the code and wakes the waits.
    void noteMessage(int32_t code) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(code);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int32_t> messages_;
};

}  // namespace rytest
