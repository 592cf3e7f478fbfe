// RYBaseDisplay.h - the first two operations of the display interface, shared
// by the displays and the talk capture object: storing the host's message and
// codec callbacks.
#pragma once

#include <cstdint>

#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "display/BridgeCount.h"
#include "display/CallbackPair.h"

namespace ry {

class RYBaseDisplay : public MarkedObject {
public:
    // Slot 0: stores the message callback and its user value; always 0.
    virtual int32_t SetMessageCallback(RyMessageCallback callback, intptr_t user);
    // Slot 1: stores the fourth value as the codec callback and the fifth as
    // its user value; the first three are ignored. Always 0.
    virtual int32_t SetCodecCallback(intptr_t first, intptr_t second, intptr_t third,
                                     RyCodecCallback callback, intptr_t user);

    CallbackPair<RyMessageCallback>::Value messageCallback() const noexcept {
        return message_.load();
    }
    CallbackPair<RyCodecCallback>::Value codecCallback() const noexcept { return codec_.load(); }

    // Bridges of the object still running; see BridgeCount.h.
    BridgeCount &bridgeCount() noexcept { return bridges_; }

protected:
    explicit RYBaseDisplay(ObjectKind kind) noexcept : MarkedObject(kind) {}
    // Not virtual: RYDisplay adds the virtual destructor, and the talk
    // object is destroyed as what it is.
    ~RYBaseDisplay() = default;

private:
    CallbackPair<RyMessageCallback> message_;
    CallbackPair<RyCodecCallback> codec_;
    BridgeCount bridges_;
};

}  // namespace ry
