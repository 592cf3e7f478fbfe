#include "display/RYBaseDisplay.h"

namespace ry {

int32_t RYBaseDisplay::SetMessageCallback(RyMessageCallback callback, intptr_t user) {
    message_.store(callback, user);
    return 0;
}

int32_t RYBaseDisplay::SetCodecCallback(intptr_t, intptr_t, intptr_t, RyCodecCallback callback,
                                        intptr_t user) {
    codec_.store(callback, user);
    return 0;
}

}  // namespace ry
