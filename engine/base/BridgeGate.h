// BridgeGate.h - lets an engine object's bridges be closed from anywhere,
// also from inside one of its own callbacks or another object's.
//
// The thread that calls an object's bridges passes a gate around each call;
// close() shuts the gate. Once close() returned no bridge call of the object
// starts, and none is running but one of two kinds: one on the calling
// thread (the host closes the object from inside its own callback), or one
// whose thread is itself inside a close() (it is running the host's code and
// waits for this thread; waiting for it in turn would never end). A host's
// object behind such a call is still in use until that callback returns:
// the display library counts its callbacks for that reason.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace viz {

class BridgeGate {
public:
    BridgeGate() = default;
    BridgeGate(const BridgeGate &) = delete;
    BridgeGate &operator=(const BridgeGate &) = delete;

    // Whether a bridge call may start; when true, leave() must follow.
    bool enter();
    void leave();

    // Shuts the gate; returns as described above.
    void close();

    // One bridge call's pass through the gate.
    class Pass {
    public:
        explicit Pass(BridgeGate &gate) : gate_(gate), open_(gate.enter()) {}
        ~Pass() {
            if (open_) {
                gate_.leave();
            }
        }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        explicit operator bool() const { return open_; }

    private:
        BridgeGate &gate_;
        bool open_;
    };

private:
    std::mutex mutex_;
    std::condition_variable left_;
    bool closed_ = false;
    bool running_ = false;
    // Set while the thread running this gate's bridge waits inside a close().
    std::atomic<bool> runnerClosing_{false};
};

}  // namespace viz
