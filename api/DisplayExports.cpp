// The exports that forward to one operation of a display.
#include "RYDisplay.h"
#include "api/ContextObject.h"
#include "api/ExportTrace.h"
#include "display/DisplayInterface.h"

using ry::RYDisplay;

namespace {

// Each export here looks up the RYDisplay stored in the host's CodecContext, calls one method on
// it and returns that method's status unchanged. displayOf does the lookup for all of them; when
// it gives null, the export answers -1 and leaves its other arguments untouched. Arguments are
// forwarded unchecked, so judging them is left to the display's methods. The enum decides whether
// a context without an object also gets a trace line, which only RyStartPlay and RyStopPlay ask
// for.
enum class NoObjectLine { Omit, Write };

// The context's display, or null (after the "not opened" line where the
// export has it) when there is no context, no object or another kind.
RYDisplay *displayOf(const CodecContext *context, NoObjectLine line = NoObjectLine::Omit) noexcept {
    // A null context ends here without a trace line, even under Write.
    if (context == nullptr) {
        return nullptr;
    }
    // This lookup serves only the null test, which separates a context that holds no object from
    // one that holds an object of another kind.
    if (ry::storedObject(context) == nullptr) {
        if (line == NoObjectLine::Write) {
            ry::traceNotOpened();
        }
        return nullptr;
    }
    // The pointer handed out comes from this lookup by kind. A mismatch gives null with no trace
    // line, so under Write the line still means that no object was stored.
    return ry::objectOf<RYDisplay>(context, ry::ObjectKind::Display);
}

}  // namespace

int32_t RyStartPlay(CodecContext *context, const PlayRecord *record) {
    // Traced before the lookup, so calls that end in -1 leave an entry line too.
    ry::traceEntry("RyStartPlay");
    RYDisplay *d = displayOf(context, NoObjectLine::Write);
    return d != nullptr ? d->StartPlay(context, record) : -1;
}

int32_t RyStopPlay(CodecContext *context, intptr_t value) {
    ry::traceEntry("RyStopPlay");
    RYDisplay *d = displayOf(context, NoObjectLine::Write);
    return d != nullptr ? d->StopPlay(context, value) : -1;
}

int32_t RyInputData(CodecContext *context, const FrameHeader *frame) {
    RYDisplay *d = displayOf(context);
    // The status tells the host what to do with the frame: if InputData answers -5 (RY_E_BUSY),
    // that reaches the host as -5, distinct from the -1 of a missing display.
    return d != nullptr ? d->InputData(frame) : -1;
}

int32_t RyGetVideoSize(CodecContext *context, int32_t *first, int32_t *second) {
    RYDisplay *d = displayOf(context);
    // Without a display neither output is written, so a host must check the status before it reads
    // them.
    return d != nullptr ? d->GetVideoSize(first, second) : -1;
}

int32_t RyPlayerCtrl(CodecContext *context, const PlayerCtrlCommand *command) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->PlayerCtrl(command) : -1;
}

int32_t RySetVideoDrawCallback(CodecContext *context, RyDrawCallback callback, intptr_t user) {
    RYDisplay *d = displayOf(context);
    // Without a display the callback is dropped, not kept for later, so a host has to set it after
    // the open.
    return d != nullptr ? d->SetVideoDrawCallback(callback, user) : -1;
}

int32_t RySetPlayerPositionCallback(CodecContext *context, RyPositionCallback callback, intptr_t user) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetPlayerPositionCallback(callback, user) : -1;
}

int32_t RyShowRect(CodecContext *context, const DisplayRect *rect) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->ShowRect(rect) : -1;
}

int32_t RyOpenSound(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->OpenSound() : -1;
}

int32_t RyCloseSound(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->CloseSound() : -1;
}

int32_t RyStartRecord(CodecContext *context, const RecordParams *params) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->StartRecord(params) : -1;
}

int32_t RyStopRecord(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->StopRecord() : -1;
}

int32_t RySnapshot(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    // Both values travel as intptr_t, wide enough for a pointer, and are not narrowed on the way.
    return d != nullptr ? d->Snapshot(first, second) : -1;
}

int32_t RyRefreshWindow(CodecContext *context) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->RefreshWindow() : -1;
}

int32_t RySetDisplayMode(CodecContext *context, int32_t mode) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetDisplayMode(mode) : -1;
}

int32_t RyAddFisheyeWindow(CodecContext *context, intptr_t value) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->AddFisheyeWindow(value) : -1;
}

int32_t RyRemoveFisheyeWindow(CodecContext *context, intptr_t value) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->RemoveFisheyeWindow(value) : -1;
}

int32_t RySetFishEyeMode(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetFishEyeMode(first, second) : -1;
}

int32_t RySetViewport(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetViewport(first, second) : -1;
}

int32_t RySetFisheyeLookAt(CodecContext *context, intptr_t value, const LookAtParams *params) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->SetFisheyeLookAt(value, params) : -1;
}

int32_t RyPaintShape(CodecContext *context, intptr_t first, intptr_t second) {
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->PaintShape(first, second) : -1;
}

int32_t RyPaintClean(CodecContext *context) {
    ry::traceEntry("RyPaintClean");
    // Uses the default Omit, so a context without an object leaves the entry line but no "not
    // opened" line, unlike RyStopPlay.
    RYDisplay *d = displayOf(context);
    return d != nullptr ? d->PaintClean() : -1;
}
