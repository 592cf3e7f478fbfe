// BridgeCount.h - keeps a host object alive while one of its bridges runs.
//
// The player's close calls may return while a bridge of the object still
// runs: the one the host closes from, or one on another player thread that
// is itself closing (see the player's close rule). So the close export only
// releases the object, and whoever comes last, the export or the last bridge
// to leave, frees it. The player starts no bridge call after its close call
// returned, and every bridge counts itself in before it reads the object,
// so no bridge can come in after the release found none.
#pragma once

#include <atomic>
#include <cstdint>

namespace ry {

class BridgeCount {
public:
    void enter() noexcept { state_.fetch_add(kOne); }
    // True when the object was released and this was the last bridge: the
    // caller frees it.
    [[nodiscard]] bool leave() noexcept { return state_.fetch_sub(kOne) == (kOne | kReleased); }
    // True when no bridge runs: the caller frees the object now. Once only.
    [[nodiscard]] bool release() noexcept { return state_.fetch_or(kReleased) == 0; }

private:
    static constexpr uint32_t kReleased = 1;
    static constexpr uint32_t kOne = 2;  // bridges are counted above the released bit
    std::atomic<uint32_t> state_{0};
};

// One bridge call on `object` (a final class, or one with a virtual
// destructor): counts it in, and out at the end of the scope, freeing the
// object when it was released meanwhile.
template <class T>
class BridgeScope {
public:
    explicit BridgeScope(T *object) noexcept : object_(object) { object_->bridgeCount().enter(); }
    ~BridgeScope() {
        if (object_->bridgeCount().leave()) {
            delete object_;
        }
    }
    BridgeScope(const BridgeScope &) = delete;
    BridgeScope &operator=(const BridgeScope &) = delete;

private:
    T *object_;
};

// The end of a close export: frees `object` now, or leaves that to its last
// running bridge.
template <class T>
void releaseObject(T *object) {
    if (object->bridgeCount().release()) {
        delete object;
    }
}

}  // namespace ry
