// The exports that use no object: fixed answers, and the snapshot from a
// record file.
#include "RYDisplay.h"
#include "api/ExportTrace.h"
#include "display/SnapshotFromFile.h"

int32_t RY_CALL RyDestoryPlayWindow(intptr_t) {
    ry::traceEntry("RyDestoryPlayWindow");
    return -1;
}

int32_t RY_CALL RyCodecOutputInitialize(intptr_t) { return 1; }

int32_t RY_CALL RyCodecOutputCleanup(intptr_t) { return 1; }

int32_t RY_CALL RySetCodecVolume(intptr_t, intptr_t) {
    ry::traceEntry("RySetCodecVolume");
    return -1;
}

int32_t RY_CALL RyCaptureWindowScreen(intptr_t, intptr_t) {
    ry::traceEntry("RyCaptureWindowScreen");
    return -1;
}

int32_t RY_CALL RySnapshotFromFile(intptr_t, const SnapshotRequest *request) {
    ry::traceEntry("RySnapshotFromFile");
    return ry::SnapshotFromFile(request);
}
