// The exports that create and destroy display objects.
#include <new>

#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "api/ExportTrace.h"
#include "display/RyFileDisplay.h"
#include "display/RyStreamDisplay.h"

using ry::ObjectKind;
using ry::RYDisplay;

namespace {

RYDisplay *newDisplay(int32_t objectType) noexcept {
    switch (objectType) {
    case RY_OBJECT_RECORD_FILE:
        return new (std::nothrow) ry::RyFileDisplay;
    case RY_OBJECT_LIVE_STREAM:
        return new (std::nothrow) ry::RyStreamDisplay;
    default:
        return nullptr;
    }
}

}  // namespace

int32_t RY_CALL RyOpenCodecObject(CodecContext *context) {
    ry::traceEntry("RyOpenCodecObject");
    if (context == nullptr) {
        return -1;
    }
    // An object already stored would be lost with its player handle open.
    if (ry::storedObject(context) != nullptr) {
        return -1;
    }
    RYDisplay *display = newDisplay(context->objectType);
    if (display == nullptr) {
        return -1;
    }
    if (display->Open(context) < 0) {
        delete display;
        return -1;
    }
    ry::storeObject(context, display);
    return 1;
}

int32_t RY_CALL RyCloseCodecObject(CodecContext *context) {
    ry::traceEntry("RyCloseCodecObject");
    if (context == nullptr) {
        return -1;
    }
    ry::MarkedObject *object = ry::storedObject(context);
    if (object == nullptr) {
        ry::traceNotOpened();
        return -1;
    }
    if (object->kind() != ObjectKind::Display) {
        return -1;
    }
    ry::storeObject(context, nullptr);
    auto *display = static_cast<RYDisplay *>(object);
    // The handle is closed before the display goes: no bridge starts after
    // it. One may still run (the host closes from inside a callback): the
    // last one out frees the display then.
    display->Close();
    ry::releaseObject(display);
    return 1;
}

int32_t RY_CALL RyCreatePlayWindow(CodecContext *context) {
    ry::traceEntry("RyCreatePlayWindow");
    if (context == nullptr) {
        return -1;
    }
    ry::storeObject(context, nullptr);
    return 1;
}
