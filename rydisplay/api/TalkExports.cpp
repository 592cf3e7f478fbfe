// The talk capture exports: open and close a sound capture for two-way talk.
#include <new>

#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "api/ExportTrace.h"
#include "talk/RyCaptureAudio.h"

using ry::ObjectKind;
using ry::RyCaptureAudio;

int32_t RY_CALL RyOpenTalk(CodecContext *context, const TalkParams *params) {
    ry::traceEntry("RyOpenTalk");
    // An occupied context would lose its object while its handle stays open.
    if (context == nullptr || params == nullptr || ry::storedObject(context) != nullptr) {
        return -1;
    }
    auto *object = new (std::nothrow) RyCaptureAudio();
    if (object == nullptr) {
        return -1;
    }
    if (object->OpenCapture(*params) < 0) {
        // The destructor stops and closes a capture the player opened anyway.
        delete object;
        return -1;
    }
    ry::storeObject(context, object);
    return 1;
}

int32_t RY_CALL RyCloseTalk(CodecContext *context) {
    ry::traceEntry("RyCloseTalk");
    if (context == nullptr) {
        return -1;
    }
    ry::MarkedObject *stored = ry::storedObject(context);
    if (stored == nullptr) {
        ry::traceNotOpened();
        return -1;
    }
    if (stored->kind() != ObjectKind::Talk) {
        return -1;  // another kind's object stays where it is
    }
    ry::storeObject(context, nullptr);
    auto *object = static_cast<RyCaptureAudio *>(stored);
    object->CloseCapture();
    ry::releaseObject(object);  // or its last running bridge, see BridgeCount.h
    return 1;
}
