// CaptureTable.h - the handles of talk captures, of the kind SoundCapture,
// so that a stale, made-up or port handle finds nothing here.
#pragma once

#include "engine/base/HandleTable.h"

namespace viz {

class SoundCapture;

class CaptureTable : public HandleTable<SoundCapture, 64> {  // RY_MAX_CAPTURES
public:
    static CaptureTable &instance();
    CaptureTable() : HandleTable({HandleKind::SoundCapture}) {}

    // Stores the capture made by `make(handle)`; 0 when every slot is used.
    // The handle finds nothing until the capture is stored.
    template <class Make>
    uint32_t add(Make make) {
        const uint32_t handle = reserve(HandleKind::SoundCapture);
        if (handle != 0) {
            commit(handle, make(handle));
        }
        return handle;
    }
};

}  // namespace viz
