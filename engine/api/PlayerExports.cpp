// The C entry points of libVEDAVizozu.so. Each finds its port by handle and
// hands over to it; a handle that finds nothing answers RY_E_BAD_HANDLE.
// Calls outside the live stream path validate their arguments and answer
// RY_E_NOT_SUPPORTED (see VEDAVizozuDefs.h).
#include <memory>
#include <new>

#include "LogUtility.h"
#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"
#include "engine/port/EngineThread.h"
#include "engine/port/Port.h"
#include "engine/port/PortTable.h"

namespace {

using viz::Port;
using viz::PortTable;

template <class Call>
int32_t onPort(uint32_t handle, Call call) {
    const std::shared_ptr<Port> port = PortTable::instance().find(handle);
    if (!port) {
        return RY_E_BAD_HANDLE;
    }
    return call(*port);
}

int32_t notSupportedOnPort(uint32_t handle) {
    return onPort(handle, [](Port &) { return RY_E_NOT_SUPPORTED; });
}

}  // namespace

extern "C" {

int32_t RY_OpenStream(const MediaInfo *info, uint32_t *port) {
    if (info == nullptr || port == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    PortTable &table = PortTable::instance();
    const uint32_t handle = table.reserve();
    if (handle == 0) {
        // The display library answers -1 for it: the log says why.
        Tn_Write_Log(600, "RY_OpenStream", "every port is in use (%d ports): open refused with %d",
                     RY_MAX_PORTS, RY_E_TOO_MANY);
        return RY_E_TOO_MANY;
    }
    std::shared_ptr<Port> opened;
    try {
        opened = std::make_shared<Port>(handle, *info);
    } catch (const std::exception &) {  // no memory, or no thread to be had
        table.release(handle);
        return RY_E_NO_MEMORY;
    }
    table.commit(handle, std::move(opened));
    *port = handle;
    return RY_OK;
}

int32_t RY_SetStreamInfo(uint32_t port, const MediaInfo *info) {
    if (info == nullptr) {
        return PortTable::instance().find(port) ? RY_E_BAD_ARGUMENT : RY_E_BAD_HANDLE;
    }
    return onPort(port, [&](Port &p) { return p.setStreamInfo(*info); });
}

int32_t RY_InputData(uint32_t port, const void *data, int32_t length, const MediaInfo *info) {
    return onPort(port, [&](Port &p) {
        return info == nullptr ? RY_E_BAD_ARGUMENT : p.input(data, length, *info);
    });
}

int32_t RY_CloseStream(uint32_t port) {
    // From an engine thread the join would wait for itself (or, between two
    // ports closing each other, for ever).
    if (viz::onEngineThread()) {
        return PortTable::instance().find(port) ? RY_E_IN_CALLBACK : RY_E_BAD_HANDLE;
    }
    const std::shared_ptr<Port> closed = PortTable::instance().remove(port);
    if (!closed) {
        return RY_E_BAD_HANDLE;
    }
    closed->close();
    return RY_OK;
}

int32_t RY_OpenRecFile(const char *path, uint32_t *port) {
    return (path == nullptr || port == nullptr) ? RY_E_BAD_ARGUMENT : RY_E_NOT_SUPPORTED;
}

int32_t RY_CloseRecFile(uint32_t) { return RY_E_BAD_HANDLE; }  // no record file opens yet

int32_t RY_Play2(uint32_t port, intptr_t window, int32_t mode) {
    return onPort(port, [&](Port &p) { return p.play(window, mode); });
}

int32_t RY_Stop(uint32_t port) {
    return onPort(port, [](Port &p) { return p.stop(); });
}

int32_t RY_Pause(uint32_t port, int32_t pause) {
    return onPort(port, [&](Port &p) { return p.pause(pause); });
}

int32_t RY_SetSpeed(uint32_t port, int32_t step) {
    return onPort(port, [&](Port &p) { return p.setSpeed(step); });
}

int32_t RY_ResetVideoBuffer(uint32_t port) {
    return onPort(port, [](Port &p) { return p.resetBuffer(); });
}

int32_t RY_OneByOne(uint32_t port) {
    return onPort(port, [](Port &p) { return p.step(); });
}

int32_t RY_GetPictureSize(uint32_t port, int32_t *width, int32_t *height) {
    return onPort(port, [&](Port &p) { return p.pictureSize(width, height); });
}

int32_t RY_ShowRect(uint32_t port, const void *rect) {
    return onPort(port, [&](Port &p) { return p.showRect(rect); });
}

int32_t RY_Refresh(uint32_t port) {
    return onPort(port, [](Port &p) { return p.refresh(); });
}

int32_t RY_SetWindowMode(uint32_t port, intptr_t) { return notSupportedOnPort(port); }

int32_t RY_SetLookAtParam(uint32_t port, intptr_t, const float *five) {
    return onPort(port, [&](Port &) {
        return five == nullptr ? RY_E_BAD_ARGUMENT : RY_E_NOT_SUPPORTED;
    });
}

int32_t RY_PaintShape(uint32_t port, intptr_t, intptr_t) { return notSupportedOnPort(port); }
int32_t RY_PaintClean(uint32_t port) { return notSupportedOnPort(port); }
int32_t RY_OpenSound(uint32_t port) { return notSupportedOnPort(port); }
int32_t RY_CloseSound(uint32_t port) { return notSupportedOnPort(port); }

int32_t RY_StartRecord(uint32_t port, const void *recordParams, uint32_t) {
    return onPort(port, [&](Port &) {
        return recordParams == nullptr ? RY_E_BAD_ARGUMENT : RY_E_NOT_SUPPORTED;
    });
}

int32_t RY_StopRecord(uint32_t port) { return notSupportedOnPort(port); }

int32_t RY_Snapshot(uint32_t port, intptr_t value, intptr_t) {
    return onPort(port, [&](Port &p) { return p.snapshot(reinterpret_cast<const char *>(value)); });
}

int32_t RY_SnapshotFromFile(const char *src, const char *image, uint32_t, uint32_t, uint32_t) {
    return (src == nullptr || image == nullptr) ? RY_E_BAD_ARGUMENT : RY_E_NOT_SUPPORTED;
}

int32_t RY_SnapshotFromFile2(const char *src, int32_t, const char *image, uint32_t, uint32_t,
                             uint32_t) {
    return (src == nullptr || image == nullptr) ? RY_E_BAD_ARGUMENT : RY_E_NOT_SUPPORTED;
}

int32_t RY_SetMSGCallBack(uint32_t port, RyPlayerMessageBridge bridge, void *user) {
    return onPort(port, [&](Port &p) {
        p.bridges().message.store(bridge, user);
        return RY_OK;
    });
}

int32_t RY_SetDrawCallBack(uint32_t port, RyPlayerDrawBridge bridge, void *user) {
    return onPort(port, [&](Port &p) {
        p.bridges().draw.store(bridge, user);
        return RY_OK;
    });
}

int32_t RY_SetDecodeCallBack(uint32_t port, RyPlayerDecodeBridge bridge, void *user) {
    return onPort(port, [&](Port &p) {
        p.bridges().decode.store(bridge, user);
        return RY_OK;
    });
}

int32_t RY_SetAVDataCallBack(uint32_t, RyCaptureDataBridge, void *) {
    return RY_E_BAD_HANDLE;  // no sound capture opens yet
}

int32_t RY_OpenStreamRecord(const void *recordParams, const MediaInfo *info, uint32_t *handle) {
    return (recordParams == nullptr || info == nullptr || handle == nullptr)
               ? RY_E_BAD_ARGUMENT
               : RY_E_NOT_SUPPORTED;
}

int32_t RY_InputRecordData(uint32_t, const void *, int32_t, const MediaInfo *) {
    return RY_E_BAD_HANDLE;  // no stream record opens yet
}

int32_t RY_CloseStreamRecord(uint32_t) { return RY_E_BAD_HANDLE; }

int32_t RY_OpenCaptureSound2(uint32_t *capture, const void *captureParams) {
    return (capture == nullptr || captureParams == nullptr) ? RY_E_BAD_ARGUMENT
                                                            : RY_E_NOT_SUPPORTED;
}

int32_t RY_StartCaptureSound(uint32_t) { return RY_E_BAD_HANDLE; }
int32_t RY_StopCaptureSound(uint32_t) { return RY_E_BAD_HANDLE; }
int32_t RY_CloseCaptureSound(uint32_t) { return RY_E_BAD_HANDLE; }

}  // extern "C"
