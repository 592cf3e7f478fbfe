// PortBridges.h - the three bridges a host registered on a port, each with
// its user value. The host may replace one at any time, also from inside a
// callback; the engine thread copies a pair under the small lock and calls
// it after letting go, so a bridge never runs under an engine lock.
#pragma once

#include <mutex>

#include "VEDAVizozu.h"
#include "engine/base/BridgeGate.h"

namespace viz {

template <class Fn>
class BridgePair {
public:
    struct Value {
        Fn bridge = nullptr;
        void *user = nullptr;
    };

    void store(Fn bridge, void *user) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = Value{bridge, user};
    }

    Value load() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    Value value_;
};

struct PortBridges {
    BridgePair<RyPlayerMessageBridge> message;
    BridgePair<RyPlayerDrawBridge> draw;
    BridgePair<RyPlayerDecodeBridge> decode;
    BridgeGate gate;  // passed around every call of the three
};

}  // namespace viz
