// PlayerCtrl: pause, resume, speed, buffer reset and single-frame step.
#include <atomic>
#include <cstring>

#include "VEDAVizozu.h"
#include "display/DisplayInterface.h"

namespace ry {
namespace {

struct SpeedEntry {
    const char *text;
    int32_t step;
};

// Searched in this order; a text outside the table is normal speed.
constexpr SpeedEntry kSpeeds[] = {
    {"1/16", -4}, {"1/8", -3}, {"1/4", -2}, {"1/2", -1}, {"1/1", 0},
    {"2/1", 1},   {"4/1", 2},  {"8/1", 3},  {"16/1", 4},
};

// The longest text and its terminating zero: no more of the field is read.
constexpr size_t kSpeedBytesExamined = 5;

int32_t speedStep(const char *speed) noexcept {
    for (const SpeedEntry &entry : kSpeeds) {
        // Bounded and up to the zero of either text, so "2/1 " is no match.
        if (std::strncmp(speed, entry.text, kSpeedBytesExamined) == 0) {
            return entry.step;
        }
    }
    return 0;
}

}  // namespace

int32_t RYDisplay::PlayerCtrl(const PlayerCtrlCommand *command) {
    if (port_ == 0 || command == nullptr) {
        return -1;
    }
    switch (command->command) {
    case RY_CTRL_PAUSE:
        return RY_Pause(port_, 1);
    case RY_CTRL_RESUME:
        return RY_Pause(port_, 0);
    case RY_CTRL_SET_SPEED:
        return RY_SetSpeed(port_, speedStep(command->speed));
    case RY_CTRL_RESET_BUFFER:
        // Set first: the flag stays whatever the player answers.
        std::atomic_ref<uint8_t>(waitKeyFrame_).store(1, std::memory_order_relaxed);
        return RY_ResetVideoBuffer(port_);
    case RY_CTRL_STEP:
        return RY_OneByOne(port_);
    default:
        return -1;
    }
}

}  // namespace ry
