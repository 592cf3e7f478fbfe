// The record object exports: create, feed and close a stream record.
#include <new>

#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "record/RyRecordObject.h"

using ry::ObjectKind;
using ry::RyRecordObject;

int32_t RY_CALL RyCreateRecordObject(CodecContext *context, const RecordParams *params) {
    // An occupied context would lose its object while its handle stays open.
    if (context == nullptr || params == nullptr || ry::storedObject(context) != nullptr) {
        return -1;
    }
    auto *object = new (std::nothrow) RyRecordObject();
    if (object == nullptr) {
        return -1;
    }
    if (object->OpenRecord(*context, *params) < 0) {
        // The destructor closes a handle the player wrote in spite of failing.
        delete object;
        return -1;
    }
    ry::storeObject(context, object);
    return 1;
}

int32_t RY_CALL RyInputRecordData(CodecContext *context, const FrameHeader *frame) {
    if (context == nullptr || frame == nullptr) {
        return -1;
    }
    RyRecordObject *object = ry::objectOf<RyRecordObject>(context, ObjectKind::Record);
    if (object == nullptr) {
        return -1;
    }
    return object->InputRecordData(*frame);
}

int32_t RY_CALL RyCloseRecordObject(CodecContext *context) {
    if (context == nullptr) {
        return -1;
    }
    ry::MarkedObject *stored = ry::storedObject(context);
    if (stored == nullptr) {
        return -1;
    }
    if (stored->kind() != ObjectKind::Record) {
        return -1;  // another kind's object stays where it is
    }
    ry::storeObject(context, nullptr);
    auto *object = static_cast<RyRecordObject *>(stored);
    const int32_t result = object->CloseRecord();
    ry::releaseObject(object);  // or its last running bridge, see BridgeCount.h
    return result;
}
