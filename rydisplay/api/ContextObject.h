// ContextObject.h - what the library keeps in CodecContext.object.
//
// Every object that an open export stores in a CodecContext carries a mark of
// its kind, so that an export called with an object of another kind refuses
// it with -1 instead of running an operation the object does not have.
#pragma once

#include <cstdint>

#include "RYDisplay.h"

namespace ry {

enum class ObjectKind : uint32_t {
    Display = 0x52594453u,  // RyStreamDisplay, RyFileDisplay
    Talk = 0x5259544bu,     // RyCaptureAudio
    Record = 0x52595243u,   // RyRecordObject
};

// Base of every object stored in CodecContext.object. The context holds the
// address of this base; objectOf() turns it back into the concrete class.
class MarkedObject {
public:
    ObjectKind kind() const noexcept { return kind_; }

protected:
    explicit MarkedObject(ObjectKind kind) noexcept : kind_(kind) {}
    ~MarkedObject() = default;
    MarkedObject(const MarkedObject &) = delete;
    MarkedObject &operator=(const MarkedObject &) = delete;

private:
    ObjectKind kind_;
};

inline MarkedObject *storedObject(const CodecContext *context) noexcept {
    return static_cast<MarkedObject *>(context->object);
}

inline void storeObject(CodecContext *context, MarkedObject *object) noexcept {
    context->object = object;
}

// The object of `context` as T when it is of `kind`, else null. The context
// must not be null; an empty context gives null as well.
template <class T>
T *objectOf(const CodecContext *context, ObjectKind kind) noexcept {
    MarkedObject *object = storedObject(context);
    if (object == nullptr || object->kind() != kind) {
        return nullptr;
    }
    return static_cast<T *>(object);
}

}  // namespace ry
