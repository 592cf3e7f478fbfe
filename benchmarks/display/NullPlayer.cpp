// A player library that does nothing: every call answers 0 at once and the
// open calls hand out handle 1. It takes the place of libVEDAVizozu.so in the
// benchmarks, so that only the display library's own cost is measured.
#include "VEDAVizozu.h"

namespace {

// Shared by the open calls. Each caller gets the same handle, which does no harm because no state
// is kept per handle. A null pointer is skipped and still answered with 0.
int32_t opened(uint32_t *handle) {
    if (handle != nullptr) {
        *handle = 1;
    }
    return 0;
}

}  // namespace

extern "C" {

// C linkage keeps the exported names plain, so a caller built against the header binds to these
// functions by name.
int32_t RY_OpenStream(const MediaInfo *, uint32_t *port) { return opened(port); }
int32_t RY_SetStreamInfo(uint32_t, const MediaInfo *) { return 0; }
// The frame is neither read nor copied, so its size does not change the cost of the call.
int32_t RY_InputData(uint32_t, const void *, int32_t, const MediaInfo *) { return 0; }
int32_t RY_CloseStream(uint32_t) { return 0; }
int32_t RY_OpenRecFile(const char *, uint32_t *port) { return opened(port); }
int32_t RY_CloseRecFile(uint32_t) { return 0; }
int32_t RY_Play2(uint32_t, intptr_t, int32_t) { return 0; }
int32_t RY_Stop(uint32_t) { return 0; }
int32_t RY_Pause(uint32_t, int32_t) { return 0; }
int32_t RY_SetSpeed(uint32_t, int32_t) { return 0; }
int32_t RY_ResetVideoBuffer(uint32_t) { return 0; }
int32_t RY_OneByOne(uint32_t) { return 0; }
// The width and height are not written; the caller's variables keep the values they had.
int32_t RY_GetPictureSize(uint32_t, int32_t *, int32_t *) { return 0; }
int32_t RY_ShowRect(uint32_t, const void *) { return 0; }
int32_t RY_Refresh(uint32_t) { return 0; }
int32_t RY_SetWindowMode(uint32_t, intptr_t) { return 0; }
int32_t RY_SetLookAtParam(uint32_t, intptr_t, const float *) { return 0; }
int32_t RY_PaintShape(uint32_t, intptr_t, intptr_t) { return 0; }
int32_t RY_PaintClean(uint32_t) { return 0; }
int32_t RY_OpenSound(uint32_t) { return 0; }
int32_t RY_CloseSound(uint32_t) { return 0; }
int32_t RY_StartRecord(uint32_t, const void *, uint32_t) { return 0; }
int32_t RY_StopRecord(uint32_t) { return 0; }
// Answers 0 like the rest, though no picture is written.
int32_t RY_Snapshot(uint32_t, intptr_t, intptr_t) { return 0; }
int32_t RY_SnapshotFromFile(const char *, const char *, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t RY_SnapshotFromFile2(const char *, int32_t, const char *, uint32_t, uint32_t, uint32_t) {
    return 0;
}
// The bridge and its user pointer are dropped, here and in the three setters below, so no callback
// ever runs and none adds to the measured time.
int32_t RY_SetMSGCallBack(uint32_t, RyPlayerMessageBridge, void *) { return 0; }
int32_t RY_SetDrawCallBack(uint32_t, RyPlayerDrawBridge, void *) { return 0; }
int32_t RY_SetDecodeCallBack(uint32_t, RyPlayerDecodeBridge, void *) { return 0; }
int32_t RY_SetAVDataCallBack(uint32_t, RyCaptureDataBridge, void *) { return 0; }
// Hands out the same handle 1 as the stream and file opens.
int32_t RY_OpenStreamRecord(const void *, const MediaInfo *, uint32_t *handle) {
    return opened(handle);
}
int32_t RY_InputRecordData(uint32_t, const void *, int32_t, const MediaInfo *) { return 0; }
int32_t RY_CloseStreamRecord(uint32_t) { return 0; }
int32_t RY_OpenCaptureSound2(uint32_t *capture, const void *) { return opened(capture); }
int32_t RY_StartCaptureSound(uint32_t) { return 0; }
int32_t RY_StopCaptureSound(uint32_t) { return 0; }
int32_t RY_CloseCaptureSound(uint32_t) { return 0; }

}  // extern "C"
