// The exports that use no object: fixed answers, and the snapshot from a
// record file.
#include "RYDisplay.h"
#include "api/ExportTrace.h"
#include "display/SnapshotFromFile.h"

int32_t RyDestoryPlayWindow(intptr_t) {
    ry::traceEntry("RyDestoryPlayWindow");
    return -1;
}

int32_t RyCodecOutputInitialize(intptr_t) { return 1; }

int32_t RyCodecOutputCleanup(intptr_t) { return 1; }

int32_t RySetCodecVolume(intptr_t, intptr_t) {
    ry::traceEntry("RySetCodecVolume");
    return -1;
}

int32_t RyCaptureWindowScreen(intptr_t, intptr_t) {
    ry::traceEntry("RyCaptureWindowScreen");
    return -1;
}

int32_t RySnapshotFromFile(intptr_t, const SnapshotRequest *request) {
    ry::traceEntry("RySnapshotFromFile");
    return ry::SnapshotFromFile(request);
}
