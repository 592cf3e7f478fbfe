/* Prints where a host compiled from the public header finds every field of
 * every record, one "Record.field offset" line each, and each record's size;
 * the test compares the lines with the layout of the word size it was built
 * for (layout-32.expected, layout-64.expected). */
#include <stddef.h>
#include <stdio.h>

#include "RYDisplay.h"

#define FIELD(type, field) printf("%s.%s %u\n", #type, #field, (unsigned)offsetof(type, field))
#define SIZE(type) printf("sizeof %s %u\n", #type, (unsigned)sizeof(type))

int main(void) {
    FIELD(StreamDescriptor, streamFlag);
    FIELD(StreamDescriptor, reserved2);
    FIELD(StreamDescriptor, MediaType);
    FIELD(StreamDescriptor, reserved6);
    FIELD(StreamDescriptor, videoCoder);
    FIELD(StreamDescriptor, audioCoder);
    FIELD(StreamDescriptor, reserved11);
    FIELD(StreamDescriptor, wordA);
    FIELD(StreamDescriptor, width);
    FIELD(StreamDescriptor, height);
    FIELD(StreamDescriptor, frameRate);
    FIELD(StreamDescriptor, reserved26);
    SIZE(StreamDescriptor);

    FIELD(CodecContext, host0);
    FIELD(CodecContext, object);
#if RY_POINTER_BYTES == 4
    FIELD(CodecContext, host12);
#else
    FIELD(CodecContext, host16);
#endif
    FIELD(CodecContext, objectType);
    FIELD(CodecContext, u.stream);
    FIELD(CodecContext, u.stream.streamFlag);
    FIELD(CodecContext, u.stream.MediaType);
    FIELD(CodecContext, u.stream.videoCoder);
    FIELD(CodecContext, u.stream.audioCoder);
    FIELD(CodecContext, u.stream.wordA);
    FIELD(CodecContext, u.stream.width);
    FIELD(CodecContext, u.stream.height);
    FIELD(CodecContext, u.stream.frameRate);
    FIELD(CodecContext, u.path);
    SIZE(CodecContext);

    FIELD(FrameHeader, reserved0);
    FIELD(FrameHeader, frameFlag);
    FIELD(FrameHeader, reserved11);
    FIELD(FrameHeader, frameKind);
    FIELD(FrameHeader, reserved16);
    FIELD(FrameHeader, coder);
    FIELD(FrameHeader, reserved18);
    FIELD(FrameHeader, wordA);
    FIELD(FrameHeader, width);
    FIELD(FrameHeader, height);
    FIELD(FrameHeader, frameRate);
    FIELD(FrameHeader, reserved34);
    FIELD(FrameHeader, wordB);
    FIELD(FrameHeader, reserved40);
    FIELD(FrameHeader, data);
#if RY_POINTER_BYTES == 4
    FIELD(FrameHeader, reserved76);
#else
    FIELD(FrameHeader, reserved80);
#endif
    FIELD(FrameHeader, dataLength);
    SIZE(FrameHeader);

    FIELD(PlayRecord, host0);
    FIELD(PlayRecord, window);
    FIELD(PlayRecord, host20);
    SIZE(PlayRecord);

    FIELD(RecordParams, words);
    SIZE(RecordParams);

    FIELD(MediaInfo, videoCoder);
    FIELD(MediaInfo, audioCoder);
    FIELD(MediaInfo, frameRate);
    FIELD(MediaInfo, reserved6);
    FIELD(MediaInfo, width);
    FIELD(MediaInfo, height);
    FIELD(MediaInfo, frameType);
    FIELD(MediaInfo, keyFrame);
    FIELD(MediaInfo, MediaType);
    FIELD(MediaInfo, flagValue);
    FIELD(MediaInfo, wordA);
    FIELD(MediaInfo, wordB);
    SIZE(MediaInfo);

    FIELD(PlayerCtrlCommand, host0);
    FIELD(PlayerCtrlCommand, command);
    FIELD(PlayerCtrlCommand, speed);
    SIZE(PlayerCtrlCommand);

    FIELD(DisplayRect, left);
    FIELD(DisplayRect, top);
    FIELD(DisplayRect, right);
    FIELD(DisplayRect, bottom);
    SIZE(DisplayRect);

    FIELD(LookAtParams, values);
    SIZE(LookAtParams);

    FIELD(SnapshotRequest, sourcePath);
    FIELD(SnapshotRequest, imagePath);
    FIELD(SnapshotRequest, word2048);
    FIELD(SnapshotRequest, word2052);
    FIELD(SnapshotRequest, word2056);
    FIELD(SnapshotRequest, videoCoder);
    SIZE(SnapshotRequest);

    FIELD(TalkParams, word0);
    FIELD(TalkParams, word4);
    FIELD(TalkParams, word8);
    FIELD(TalkParams, field12);
    FIELD(TalkParams, field14);
    FIELD(TalkParams, word16);
    FIELD(TalkParams, word20);
    SIZE(TalkParams);

    FIELD(CaptureParams, word0);
    FIELD(CaptureParams, word4);
    FIELD(CaptureParams, word8);
    FIELD(CaptureParams, field12);
    FIELD(CaptureParams, field14);
    FIELD(CaptureParams, word16);
    FIELD(CaptureParams, zero20);
    SIZE(CaptureParams);

    FIELD(PositionFrame, zero0);
    FIELD(PositionFrame, position);
    SIZE(PositionFrame);

    FIELD(CodecFrame, zero0);
    FIELD(CodecFrame, data);
#if RY_POINTER_BYTES == 4
    FIELD(CodecFrame, zero32);
#else
    FIELD(CodecFrame, zero36);
#endif
    FIELD(CodecFrame, dataLength);
    FIELD(CodecFrame, zero48);
    SIZE(CodecFrame);

    FIELD(RyShapePoint, x);
    FIELD(RyShapePoint, y);
    SIZE(RyShapePoint);

    FIELD(RyShape, size);
    FIELD(RyShape, kind);
    FIELD(RyShape, color);
    FIELD(RyShape, flags);
    FIELD(RyShape, lineWidth);
    FIELD(RyShape, fontSize);
    FIELD(RyShape, pointCount);
    FIELD(RyShape, reserved28);
    FIELD(RyShape, points);
    FIELD(RyShape, text);
    FIELD(RyShape, reserved608);
    SIZE(RyShape);
    return 0;
}
