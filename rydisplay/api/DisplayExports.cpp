// The exports that forward to one operation of a display.
#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "api/ExportTrace.h"
#include "display/DisplayInterface.h"

using ry::RYDisplay;

namespace {

enum class NoObjectLine { Omit, Write };

// The context's display, or null (after the "not opened" line where the
// export has it) when there is no context, no object or another kind.
RYDisplay *displayOf(const CodecContext *context, NoObjectLine line = NoObjectLine::Omit) noexcept {
    if (context == nullptr) {
        return nullptr;
    }
    if (ry::storedObject(context) == nullptr) {
        if (line == NoObjectLine::Write) {
            ry::traceNotOpened();
        }
        return nullptr;
    }
    return ry::objectOf<RYDisplay>(context, ry::ObjectKind::Display);
}

}  // namespace

int32_t RY_CALL RyStartPlay(CodecContext *context, const PlayRecord *record) {
    ry::traceEntry("RyStartPlay");
    RYDisplay *d = displayOf(context, NoObjectLine::Write);
    return d != nullptr ? d->StartPlay(context, record) : -1;
}

int32_t RY_CALL RyStopPlay(CodecContext *context, intptr_t value) {
    ry::traceEntry("RyStopPlay");
    RYDisplay *d = displayOf(context, NoObjectLine::Write);
    return d != nullptr ? d->StopPlay(context, value) : -1;
}

int32_t RY_CALL RyInputData(CodecContext *context, const FrameHeader *frame) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->InputData(frame) : -1;
}

int32_t RY_CALL RyGetVideoSize(CodecContext *context, int32_t *first, int32_t *second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->GetVideoSize(first, second) : -1;
}

int32_t RY_CALL RyPlayerCtrl(CodecContext *context, const PlayerCtrlCommand *command) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->PlayerCtrl(command) : -1;
}

int32_t RY_CALL RySetVideoDrawCallback(CodecContext *context, RyDrawCallback callback,
                                       intptr_t user) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetVideoDrawCallback(callback, user) : -1;
}

int32_t RY_CALL RySetPlayerPositionCallback(CodecContext *context, RyPositionCallback callback,
                                            intptr_t user) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetPlayerPositionCallback(callback, user) : -1;
}

int32_t RY_CALL RyShowRect(CodecContext *context, const DisplayRect *rect) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->ShowRect(rect) : -1;
}

int32_t RY_CALL RyOpenSound(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->OpenSound() : -1;
}

int32_t RY_CALL RyCloseSound(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->CloseSound() : -1;
}

int32_t RY_CALL RyStartRecord(CodecContext *context, const RecordParams *params) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->StartRecord(params) : -1;
}

int32_t RY_CALL RyStopRecord(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->StopRecord() : -1;
}

int32_t RY_CALL RySnapshot(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->Snapshot(first, second) : -1;
}

int32_t RY_CALL RyRefreshWindow(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->RefreshWindow() : -1;
}

int32_t RY_CALL RySetDisplayMode(CodecContext *context, int32_t mode) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetDisplayMode(mode) : -1;
}

int32_t RY_CALL RyAddFisheyeWindow(CodecContext *context, intptr_t value) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->AddFisheyeWindow(value) : -1;
}

int32_t RY_CALL RyRemoveFisheyeWindow(CodecContext *context, intptr_t value) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->RemoveFisheyeWindow(value) : -1;
}

int32_t RY_CALL RySetFishEyeMode(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetFishEyeMode(first, second) : -1;
}

int32_t RY_CALL RySetViewport(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetViewport(first, second) : -1;
}

int32_t RY_CALL RySetFisheyeLookAt(CodecContext *context, intptr_t value,
                                   const LookAtParams *params) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetFisheyeLookAt(value, params) : -1;
}

int32_t RY_CALL RyPaintShape(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->PaintShape(first, second) : -1;
}

int32_t RY_CALL RyPaintClean(CodecContext *context) {
    ry::traceEntry("RyPaintClean");
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->PaintClean() : -1;
}
