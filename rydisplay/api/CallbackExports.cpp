// The two exports served by displays and by the talk capture object alike:
// both derive from RYBaseDisplay, which has these two operations.
#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "display/RYBaseDisplay.h"

namespace {

ry::RYBaseDisplay *callbackHolderOf(const CodecContext *context) noexcept {
    if (context == nullptr) {
        return nullptr;
    }
    ry::MarkedObject *object = ry::storedObject(context);
    if (object == nullptr ||
        (object->kind() != ry::ObjectKind::Display && object->kind() != ry::ObjectKind::Talk)) {
        return nullptr;
    }
    return static_cast<ry::RYBaseDisplay *>(object);
}

}  // namespace

int32_t RY_CALL RySetPlayerMessageCallback(CodecContext *context, RyMessageCallback callback,
                                           intptr_t user) {
    ry::RYBaseDisplay *holder = callbackHolderOf(context);
    return holder != nullptr ? holder->SetMessageCallback(callback, user) : -1;
}

int32_t RY_CALL RySetCodecCallback(CodecContext *context, intptr_t first, intptr_t second,
                                   intptr_t third, RyCodecCallback callback, intptr_t user) {
    ry::RYBaseDisplay *holder = callbackHolderOf(context);
    return holder != nullptr ? holder->SetCodecCallback(first, second, third, callback, user) : -1;
}
