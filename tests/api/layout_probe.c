/* Prints where a host compiled from the public header finds every field the
 * library reads or writes, one "Record.field offset" line each; the test
 * compares the lines with the layout of the word size it was built for. */
#include <stddef.h>
#include <stdio.h>

#include "RYDisplay.h"

#define FIELD(type, field) printf("%s.%s %u\n", #type, #field, (unsigned)offsetof(type, field))
#define SIZE(type) printf("sizeof %s %u\n", #type, (unsigned)sizeof(type))

int main(void) {
    FIELD(CodecContext, object);
    FIELD(CodecContext, objectType);
    FIELD(CodecContext, u.stream.streamFlag);
    FIELD(CodecContext, u.stream.MediaType);
    FIELD(CodecContext, u.stream.videoCoder);
    FIELD(CodecContext, u.stream.audioCoder);
    FIELD(CodecContext, u.stream.wordA);
    FIELD(CodecContext, u.stream.width);
    FIELD(CodecContext, u.stream.height);
    FIELD(CodecContext, u.stream.frameRate);
    FIELD(FrameHeader, frameFlag);
    FIELD(FrameHeader, frameKind);
    FIELD(FrameHeader, coder);
    FIELD(FrameHeader, wordA);
    FIELD(FrameHeader, width);
    FIELD(FrameHeader, height);
    FIELD(FrameHeader, frameRate);
    FIELD(FrameHeader, wordB);
    FIELD(FrameHeader, data);
    FIELD(FrameHeader, dataLength);
    FIELD(PlayRecord, window);
    FIELD(PlayerCtrlCommand, command);
    FIELD(PlayerCtrlCommand, speed);
    FIELD(SnapshotRequest, imagePath);
    FIELD(SnapshotRequest, word2048);
    FIELD(SnapshotRequest, word2052);
    FIELD(SnapshotRequest, word2056);
    FIELD(SnapshotRequest, videoCoder);
    FIELD(PositionFrame, position);
    FIELD(CodecFrame, data);
    FIELD(CodecFrame, dataLength);
    SIZE(StreamDescriptor);
    SIZE(RecordParams);
    SIZE(MediaInfo);
    SIZE(TalkParams);
    SIZE(CaptureParams);
    SIZE(PositionFrame);
    SIZE(CodecFrame);
    return 0;
}
