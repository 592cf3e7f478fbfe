// The window, sound, recording, snapshot and fisheye operations: each hands
// one request to one player call on the display's handle.
#include <cstring>

#include "VEDAVizozu.h"
#include "display/DisplayInterface.h"

namespace ry {

int32_t RYDisplay::GetVideoSize(int32_t *first, int32_t *second) {
    if (port_ == 0) {
        return -1;
    }
    return RY_GetPictureSize(port_, first, second);
}

int32_t RYDisplay::ShowRect(const DisplayRect *rect) {
    // The player keeps the address, so it gets the display's own copy.
    showRect_ = DisplayRect{};
    if (rect != nullptr) {
        showRect_ = *rect;
        RY_ShowRect(port_, &showRect_);
    } else {
        RY_ShowRect(port_, nullptr);
    }
    return 0;
}

int32_t RYDisplay::OpenSound() { return RY_OpenSound(port_); }

int32_t RYDisplay::CloseSound() { return RY_CloseSound(port_); }

int32_t RYDisplay::StartRecord(const RecordParams *params) {
    if (params == nullptr) {
        return -1;
    }
    // The copy is for the message callback; the player gets the host's block.
    recordParams_.replace(*params);
    return RY_StartRecord(port_, params, params->words[RY_RECORD_PARAMS_WORD_PASSED]);
}

int32_t RYDisplay::StopRecord() {
    RY_StopRecord(port_);
    return 0;
}

int32_t RYDisplay::Snapshot(intptr_t first, intptr_t) {
    if (port_ == 0) {
        return -1;
    }
    return RY_Snapshot(port_, first, 0);
}

int32_t RYDisplay::RefreshWindow() {
    if (port_ == 0) {
        return -1;
    }
    return RY_Refresh(port_);
}

int32_t RYDisplay::SetDisplayMode(int32_t mode) {
    // Takes effect at the next play; playMode() folds unknown values to 0.
    displayMode_.store(mode, std::memory_order_relaxed);
    return 0;
}

int32_t RYDisplay::SetFishEyeMode(intptr_t, intptr_t second) {
    RY_SetWindowMode(port_, second);
    return 0;
}

int32_t RYDisplay::SetFisheyeLookAt(intptr_t value, const LookAtParams *params) {
    if (params == nullptr) {
        return -1;
    }
    float five[5];
    std::memcpy(five, params->values, sizeof five);
    RY_SetLookAtParam(port_, value, five);
    return 0;
}

int32_t RYDisplay::PaintShape(intptr_t first, intptr_t second) {
    RY_PaintShape(port_, first, second);
    return 0;
}

int32_t RYDisplay::PaintClean() {
    RY_PaintClean(port_);
    return 0;
}

}  // namespace ry
