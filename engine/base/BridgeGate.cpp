#include "engine/base/BridgeGate.h"

#include <chrono>

namespace viz {
namespace {

// The gate whose bridge the calling thread is running, if any.
thread_local BridgeGate *tl_runningGate = nullptr;

// How often a waiting close looks again whether the runner began a close of
// its own (that flag is set without the gate's lock).
constexpr auto kRecheck = std::chrono::milliseconds(1);

}  // namespace

bool BridgeGate::enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        return false;
    }
    running_ = true;
    tl_runningGate = this;
    return true;
}

void BridgeGate::leave() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        tl_runningGate = nullptr;
    }
    left_.notify_all();
}

void BridgeGate::close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    if (!running_ || tl_runningGate == this) {
        return;
    }
    // Say that this thread waits, before looking whether the runner does:
    // of two threads closing each other's objects at least one sees the
    // other's flag and stops waiting.
    BridgeGate *mine = tl_runningGate;
    if (mine != nullptr) {
        mine->runnerClosing_.store(true);
    }
    while (running_ && !runnerClosing_.load()) {
        left_.wait_for(lock, kRecheck);
    }
    if (mine != nullptr) {
        mine->runnerClosing_.store(false);
    }
}

}  // namespace viz
