/*
 * Carries out the capture calls on handles: each looks its capture up in CaptureTable and works on
 * the shared pointer it gets back. That pointer keeps the capture alive for the length of the
 * call, even if another thread closes the handle meanwhile.
 */
#include "engine/audio/CaptureCalls.h"

#include <cstring>
#include <new>

#include "engine/audio/CaptureTable.h"
#include "engine/audio/SoundCapture.h"

namespace viz {

int32_t openCapture(uint32_t *capture, const void *captureParams) {
    if (capture == nullptr || captureParams == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    CaptureParams params;
    std::memcpy(&params, captureParams, sizeof params);  // the host's record may be unaligned
    CaptureFormat format;
    if (readCaptureParams(params, format) != RY_OK) {
        return RY_E_CAPTURE_PARAMS;
    }
    std::shared_ptr<SoundCapture> made;
    int32_t status = RY_OK;
    // The table runs this lambda under its lock, so it only constructs; the encoder and device are
    // opened afterwards, outside the lock. When memory runs out a null capture is stored, which
    // leaves the slot free although a handle comes back.
    const uint32_t handle = CaptureTable::instance().add([&](uint32_t h) {
        try {
            made = std::make_shared<SoundCapture>(h, format);
        } catch (const std::bad_alloc &) {
            status = RY_E_NO_MEMORY;
        }
        return made;
    });
    if (handle == 0) {
        return RY_E_TOO_MANY;
    }
    if (status == RY_OK) {
        status = made->open();
    }
    if (status != RY_OK) {
        // Null when construction failed, as nothing was stored under the handle. The caller's
        // *capture is not written on failure.
        const std::shared_ptr<SoundCapture> failed = CaptureTable::instance().remove(handle);
        if (failed) {
            failed->close();
        }
        return status;
    }
    *capture = handle;
    return RY_OK;
}

int32_t setCaptureBridge(uint32_t capture, RyCaptureDataBridge bridge, void *user) {
    const std::shared_ptr<SoundCapture> found = CaptureTable::instance().find(capture);
    if (!found) {
        return RY_E_BAD_HANDLE;
    }
    found->setBridge(bridge, user);
    return RY_OK;
}

int32_t startCapture(uint32_t capture) {
    const std::shared_ptr<SoundCapture> found = CaptureTable::instance().find(capture);
    return found ? found->start() : RY_E_BAD_HANDLE;
}

int32_t stopCapture(uint32_t capture) {
    const std::shared_ptr<SoundCapture> found = CaptureTable::instance().find(capture);
    return found ? found->stop() : RY_E_BAD_HANDLE;
}

int32_t closeCapture(uint32_t capture) {
    // Removing comes first, so of two concurrent closes only one gets the capture and the other
    // gets RY_E_BAD_HANDLE.
    const std::shared_ptr<SoundCapture> closed = CaptureTable::instance().remove(capture);
    if (!closed) {
        return RY_E_BAD_HANDLE;
    }
    closed->close();
    return RY_OK;
}

}  // namespace viz
