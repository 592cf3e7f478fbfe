// Storing the draw and position callbacks, and the bridges through which the
// player's calls reach the host's callbacks. Every bridge reads a callback
// and its user value as one pair at the time of the call.
#include <cstring>

#include "VEDAVizozu.h"
#include "display/DisplayInterface.h"

namespace ry {
namespace {

int32_t hostMessageCode(int32_t code) noexcept {
    // The live path's first four messages have their own numbers for the host.
    switch (code) {
    case RY_MSG_FIRST_PICTURE:
        return RY_HOST_MSG_FIRST_PICTURE;
    case RY_MSG_KEY_FRAME_NEEDED:
        return RY_HOST_MSG_KEY_FRAME_NEEDED;
    case RY_MSG_UNSUPPORTED_CODER:
        return RY_HOST_MSG_UNSUPPORTED_CODER;
    case RY_MSG_INPUT_OVERFLOW:
        return RY_HOST_MSG_INPUT_OVERFLOW;
    default:
        return code;
    }
}

}  // namespace

int32_t RYDisplay::SetVideoDrawCallback(RyDrawCallback callback, intptr_t user) {
    if (port_ == 0) {
        return -1;
    }
    // Registered first: a refused registration leaves the old pair in force.
    const int32_t result = RY_SetDrawCallBack(port_, &RYDisplay::OnPlayerDraw, bridgeUser());
    if (result != 0) {
        return result;
    }
    draw_.store(callback, user);
    return 0;
}

int32_t RYDisplay::SetPlayerPositionCallback(RyPositionCallback callback, intptr_t user) {
    if (port_ == 0) {
        return -1;
    }
    const int32_t result = RY_SetDecodeCallBack(port_, &RYDisplay::OnPlayerDecode, bridgeUser());
    if (result != 0) {
        return result;
    }
    position_.store(callback, user);
    return 0;
}

void RYDisplay::OnPlayerMessage(intptr_t, int32_t code, intptr_t, void *user) {
    if (user == nullptr) {
        return;
    }
    auto *display = static_cast<RYDisplay *>(user);
    const BridgeScope<RYDisplay> scope(display);  // first in, last out
    const auto message = display->messageCallback();
    if (message.callback == nullptr) {
        return;
    }
    // Holds the copy still for the length of the host's call (no lock held).
    const RecordParamsCopy::Reader reader(display->recordParams_);
    message.callback(hostMessageCode(code), reader.params(), message.user);
}

void RYDisplay::OnPlayerDraw(intptr_t, intptr_t drawValue, void *user) {
    if (user == nullptr) {
        return;
    }
    auto *display = static_cast<RYDisplay *>(user);
    const BridgeScope<RYDisplay> scope(display);
    const auto draw = display->draw_.load();
    if (draw.callback == nullptr) {
        return;
    }
    draw.callback(drawValue, draw.user);
}

void RYDisplay::OnPlayerDecode(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                               const void *frameInfo, void *user) {
    // Without a frame information record there is no position to report.
    if (user == nullptr || frameInfo == nullptr) {
        return;
    }
    auto *display = static_cast<RYDisplay *>(user);
    const BridgeScope<RYDisplay> scope(display);
    const auto position = display->position_.load();
    if (position.callback == nullptr) {
        return;
    }
    PositionFrame frame{};
    std::memcpy(&frame.position, static_cast<const uint8_t *>(frameInfo) + 8,
                sizeof frame.position);
    position.callback(&frame, position.user);
}

}  // namespace ry
