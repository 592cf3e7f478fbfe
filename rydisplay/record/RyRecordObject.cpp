#include "record/RyRecordObject.h"

#include "LogUtility.h"
#include "VEDAVizozu.h"
#include "display/StreamRecords.h"

namespace ry {

RyRecordObject::~RyRecordObject() {
    if (recordHandle != 0) {
        (void)RY_CloseStreamRecord(recordHandle);
        recordHandle = 0;
    }
}

int32_t RyRecordObject::OpenRecord(const CodecContext &context, const RecordParams &params) {
    mediaInfo = recordOpenInfo(context.u.stream);
    recordParams = params;
    if (recordHandle != 0) {
        return -1;
    }
    (void)Tn_Write_Log(
        600, "RyRecordObject::OpenRecord",
        "record info MediaType:%d   videoCoder:%d   audioCoder:%d     frameRate:%d",
        static_cast<int32_t>(mediaInfo.MediaType), static_cast<int32_t>(mediaInfo.videoCoder),
        static_cast<int32_t>(mediaInfo.audioCoder), static_cast<int32_t>(mediaInfo.frameRate));
    return RY_OpenStreamRecord(&recordParams, &mediaInfo, &recordHandle);
}

int32_t RyRecordObject::InputRecordData(const FrameHeader &frame) {
    if (recordHandle == 0) {
        return -1;
    }
    const MediaInfo frameInfo = recordFrameInfo(frame, mediaInfo.audioCoder);
    return RY_InputRecordData(recordHandle, frame.data, frame.dataLength, &frameInfo);
}

int32_t RyRecordObject::CloseRecord() {
    if (recordHandle == 0) {
        return -1;
    }
    const int32_t result = RY_CloseStreamRecord(recordHandle);
    // Cleared whatever the player answered: the close is never repeated.
    recordHandle = 0;
    return result;
}

}  // namespace ry
