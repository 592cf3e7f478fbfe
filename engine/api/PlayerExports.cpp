// The C entry points of libVEDAVizozu.so. Each finds its port by handle and
// hands over to it; a handle that finds nothing answers RY_E_BAD_HANDLE. The
// port of a record file takes the calls of a stream port but its input and
// closing.
// Calls outside the live stream path validate their arguments and answer
// RY_E_NOT_SUPPORTED (see VEDAVizozuDefs.h).
#include <memory>
#include <new>

#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"
#include "engine/audio/CaptureCalls.h"
#include "engine/base/EngineThread.h"
#include "engine/file/FilePort.h"
#include "engine/file/FileSnapshot.h"
#include "engine/file/MediaSource.h"
#include "engine/log/EngineLog.h"
#include "engine/port/Port.h"
#include "engine/port/PortTable.h"
#include "engine/port/Reaper.h"
#include "engine/record/RecordCalls.h"

namespace {

using viz::HandleKind;
using viz::Port;
using viz::PortTable;

// The local shared_ptr keeps the port alive until the call returns, even if another thread closes
// the handle meanwhile. The callable gets a plain reference, which it must not keep after that.
// Its status is passed back unchanged.
template <class Call>
int32_t onPort(uint32_t handle, Call call) {
    const std::shared_ptr<Port> port = PortTable::instance().find(handle);
    if (!port) {
        return RY_E_BAD_HANDLE;
    }
    return call(*port);
}

// The fisheye and shape calls answer 0 through the display library, so
// their refusals must reach the log; a port logs the others itself.
int32_t logRefusal(const char *call, uint32_t handle, int32_t status) {
    // Only a handle that found nothing is logged here. What refuse() returns is dropped, because
    // the caller gets the status it would have had without the log.
    if (status == RY_E_BAD_HANDLE) {
        (void)viz::refuse(status, call, "handle %u refused (%d)", handle, status);
    }
    return status;
}

// Looks the handle up before refusing, so a stale handle still answers RY_E_BAD_HANDLE and only an
// open port answers RY_E_NOT_SUPPORTED.
int32_t notSupportedOnPort(uint32_t handle) {
    return onPort(handle, [](Port &) { return RY_E_NOT_SUPPORTED; });
}

// The calls that only a live stream port takes.
template <class Call>
int32_t onStreamPort(uint32_t handle, Call call) {
    // The kind is read from the handle itself. Without this test a record file's handle would
    // pass, since both kinds are found in the same table.
    if (viz::kindOf(handle) != HandleKind::StreamPort) {
        return RY_E_BAD_HANDLE;
    }
    return onPort(handle, call);
}

// The kind test comes before remove(), so closing with the wrong one of the two close calls leaves
// the port open and in the table. Once remove() has succeeded, later calls find nothing and a
// second close answers RY_E_BAD_HANDLE. Calls already running in onPort() hold their own
// reference.
int32_t closePort(uint32_t handle, HandleKind kind) {
    if (viz::kindOf(handle) != kind) {
        return RY_E_BAD_HANDLE;
    }
    std::shared_ptr<Port> closed = PortTable::instance().remove(handle);
    if (!closed) {
        return RY_E_BAD_HANDLE;
    }
    // No bridge call of the port starts after this; from inside a callback
    // the join is left to the reaper (see BridgeGate.h, Reaper.h).
    closed->shut();
    // The lambda takes over the reference, so the port outlives this function until close() has
    // run. shut() has to come first: `closed` is empty after the move.
    viz::Reaper::instance().finishClose([closed = std::move(closed)] { closed->close(); });
    return RY_OK;
}

}  // namespace

extern "C" {

// Opening goes in three steps: reserve a handle, build the port with it, commit the port under it.
// `*port` is written only on success, so a failed open leaves the caller's variable as it was.
int32_t RY_OpenStream(const MediaInfo *info, uint32_t *port) {
    if (info == nullptr || port == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    viz::installEngineLog();
    PortTable &table = PortTable::instance();
    const uint32_t handle = table.reserve(HandleKind::StreamPort);
    if (handle == 0) {
        // The display library answers -1 for it: the log says why.
        return viz::refuse(RY_E_TOO_MANY, "RY_OpenStream",
                           "every port is in use (%d ports): open refused with %d", RY_MAX_PORTS,
                           RY_E_TOO_MANY);
    }
    std::shared_ptr<Port> opened;
    // The constructor may throw, and an exception must not cross the C boundary, so it becomes a
    // status here.
    try {
        opened = std::make_shared<Port>(handle, *info);
    } catch (const std::exception &) {  // no memory, or no thread to be had
        // Gives the reserved slot back. Without this each failed open would use up one of the
        // table's slots.
        table.release(handle);
        return RY_E_NO_MEMORY;
    }
    // The commit comes before the handle is handed out, so the caller never holds a number that
    // does not yet find its port.
    table.commit(handle, std::move(opened));
    *port = handle;
    return RY_OK;
}

// The handle is judged before the pointer: a bad handle together with a null `info` answers
// RY_E_BAD_HANDLE, not RY_E_BAD_ARGUMENT.
int32_t RY_SetStreamInfo(uint32_t port, const MediaInfo *info) {
    return onStreamPort(port, [&](Port &p) {
        return info == nullptr ? RY_E_BAD_ARGUMENT : p.setStreamInfo(*info);
    });
}

// Only `info` is checked here, because it is dereferenced for the call; `data` and `length` go on
// to Port::input() as they came.
int32_t RY_InputData(uint32_t port, const void *data, int32_t length, const MediaInfo *info) {
    return onStreamPort(port, [&](Port &p) {
        return info == nullptr ? RY_E_BAD_ARGUMENT : p.input(data, length, *info);
    });
}

int32_t RY_CloseStream(uint32_t port) { return closePort(port, HandleKind::StreamPort); }

int32_t RY_OpenRecFile(const char *path, uint32_t *port) {
    if (path == nullptr || port == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    int32_t status = RY_OK;
    // The file is opened before a handle is reserved, so one that cannot be opened takes no slot
    // and has nothing to release. The reason comes back through `status`.
    std::unique_ptr<viz::MediaSource> source =
        viz::MediaSource::open(path, "RY_OpenRecFile", status);
    if (!source) {
        return status;
    }
    PortTable &table = PortTable::instance();
    const uint32_t handle = table.reserve(HandleKind::RecordFile);
    // The source is still owned by the unique_ptr here, so returning frees it.
    if (handle == 0) {
        return RY_E_TOO_MANY;
    }
    std::shared_ptr<Port> opened;
    try {
        // The source moves into the port, which is kept as a Port. That is how the calls going
        // through onPort() reach a record file without knowing its type.
        opened = std::make_shared<viz::FilePort>(handle, path, std::move(source));
    } catch (const std::exception &) {  // no memory, or no thread to be had
        table.release(handle);
        return RY_E_NO_MEMORY;
    }
    table.commit(handle, std::move(opened));
    *port = handle;
    return RY_OK;
}

int32_t RY_CloseRecFile(uint32_t port) { return closePort(port, HandleKind::RecordFile); }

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

// The inner onPort() runs first and its status is then given to logRefusal(). A closed handle thus
// leaves one log line with this call's name, and the caller still gets RY_E_BAD_HANDLE. The next
// three calls work the same way.
int32_t RY_SetWindowMode(uint32_t port, intptr_t mode) {
    return logRefusal("RY_SetWindowMode", port,
                      onPort(port, [&](Port &p) { return p.setWindowMode(mode); }));
}

int32_t RY_SetLookAtParam(uint32_t port, intptr_t value, const float *five) {
    return logRefusal("RY_SetLookAtParam", port,
                      onPort(port, [&](Port &p) { return p.setLookAt(value, five); }));
}

int32_t RY_PaintShape(uint32_t port, intptr_t first, intptr_t second) {
    return logRefusal("RY_PaintShape", port,
                      onPort(port, [&](Port &p) { return p.paintShape(first, second); }));
}

int32_t RY_PaintClean(uint32_t port) {
    return logRefusal("RY_PaintClean", port, onPort(port, [](Port &p) { return p.paintClean(); }));
}

int32_t RY_OpenSound(uint32_t port) {
    return onPort(port, [](Port &p) { return p.openSound(); });
}

int32_t RY_CloseSound(uint32_t port) {
    return onPort(port, [](Port &p) { return p.closeSound(); });
}

int32_t RY_StartRecord(uint32_t port, const void *recordParams, uint32_t word257) {
    // A record file's frames do not pass the port's input: nothing to record.
    if (viz::kindOf(port) == HandleKind::RecordFile) {
        // Goes through the table rather than answering at once, so that a record file already
        // closed is reported as a bad handle.
        return notSupportedOnPort(port);
    }
    return onPort(port, [&](Port &p) { return p.record().start(recordParams, word257); });
}

// onPort() runs the lambda on the caller's own thread, so onEngineThread() tells where this call
// came from. It has to be asked here, not on a thread the work is passed to.
int32_t RY_StopRecord(uint32_t port) {
    // From inside a callback the file is finished in the background.
    return onPort(port, [](Port &p) { return p.record().stop(viz::onEngineThread()); });
}

// `value` carries the address of a C string as an integer. The last argument has no name and no
// effect.
int32_t RY_Snapshot(uint32_t port, intptr_t value, intptr_t) {
    return onPort(port, [&](Port &p) { return p.snapshot(reinterpret_cast<const char *>(value)); });
}

// Works on a file without any port, so no handle is looked up. The caller names no coder and 0 is
// passed in its place; the last argument tells the shared function which entry point was called.
int32_t RY_SnapshotFromFile(const char *src, const char *image, uint32_t offset, uint32_t width,
                            uint32_t height) {
    return viz::snapshotFromFile(src, 0, image, offset, width, height, "RY_SnapshotFromFile");
}

int32_t RY_SnapshotFromFile2(const char *src, int32_t coder, const char *image, uint32_t offset,
                             uint32_t width, uint32_t height) {
    // Any other coder number is refused before the file is touched.
    if (coder != RY_CODER_H264 && coder != RY_CODER_H265) {
        return RY_E_BAD_ARGUMENT;
    }
    return viz::snapshotFromFile(src, coder, image, offset, width, height, "RY_SnapshotFromFile2");
}

// The function and its user pointer go in with one store() call, so they are handed over as a
// pair. They belong to the port: it must be open before a callback can be set, and each port has
// its own. The draw and decode calls below follow the same pattern.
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

// `capture` is a capture's handle, not a port's, so this does not go through onPort() like the
// setters above.
int32_t RY_SetAVDataCallBack(uint32_t capture, RyCaptureDataBridge bridge, void *user) {
    return viz::setCaptureBridge(capture, bridge, user);
}

// A stream record has a handle of its own and needs no open port. The handle given here is the one
// that the input and close calls below take.
int32_t RY_OpenStreamRecord(const void *recordParams, const MediaInfo *info, uint32_t *handle) {
    return viz::openStreamRecord(recordParams, info, handle);
}

int32_t RY_InputRecordData(uint32_t handle, const void *data, int32_t length,
                           const MediaInfo *info) {
    return viz::inputRecordData(handle, data, length, info);
}

int32_t RY_CloseStreamRecord(uint32_t handle) { return viz::closeStreamRecord(handle); }

// The handle comes first here, whereas the other open calls take it last.
int32_t RY_OpenCaptureSound2(uint32_t *capture, const void *captureParams) {
    return viz::openCapture(capture, captureParams);
}

int32_t RY_StartCaptureSound(uint32_t capture) { return viz::startCapture(capture); }
int32_t RY_StopCaptureSound(uint32_t capture) { return viz::stopCapture(capture); }
int32_t RY_CloseCaptureSound(uint32_t capture) { return viz::closeCapture(capture); }

}  // extern "C"
