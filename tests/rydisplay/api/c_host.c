/* A host in C: includes the public header and nothing else of the library,
 * opens, plays, stops and closes a display of each objectType and checks
 * every result. Standard output carries only the library's trace lines;
 * failures go to standard error and the exit status. */
#include <stdio.h>
#include <string.h>

#include "RYDisplay.h"

static int failures;

static void expect(int32_t got, int32_t want, const char *what) {
    if (got != want) {
        fprintf(stderr, "%s: got %d, want %d\n", what, (int)got, (int)want);
        ++failures;
    }
}

static void openPlayClose(int32_t objectType, int32_t openResult) {
    CodecContext context;
    PlayRecord record;
    memset(&context, 0xa5, sizeof context);
    memset(&record, 0, sizeof record);
    expect(RyCreatePlayWindow(&context), 1, "RyCreatePlayWindow");
    context.objectType = objectType;
    if (objectType == RY_OBJECT_RECORD_FILE) {
        strcpy(context.u.path, "/records/c_host.ryf");
    } else {
        memset(&context.u.stream, 0, sizeof context.u.stream);
        context.u.stream.videoCoder = RY_CODER_H264;
        context.u.stream.frameRate = 25;
    }
    expect(RyOpenCodecObject(&context), openResult, "RyOpenCodecObject");
    if (openResult != 1) {
        expect(context.object == NULL, 1, "object after a failed open");
        return;
    }
    record.window = 1;
    expect(RySetDisplayMode(&context, 1), 0, "RySetDisplayMode");
    expect(RyStartPlay(&context, &record), 0, "RyStartPlay");
    expect(RyStopPlay(&context, 0), 0, "RyStopPlay");
    expect(RyCloseCodecObject(&context), 1, "RyCloseCodecObject");
    expect(context.object == NULL, 1, "object after close");
    expect(RyStartPlay(&context, &record), -1, "RyStartPlay after close");
}

int main(void) {
    openPlayClose(RY_OBJECT_RECORD_FILE, 1);
    openPlayClose(RY_OBJECT_LIVE_STREAM, 1);
    openPlayClose(3, -1);
    expect(RyCodecOutputInitialize(0), 1, "RyCodecOutputInitialize");
    expect(RySnapshotFromFile(0, NULL), -1, "RySnapshotFromFile");
    expect(RyCodecOutputCleanup(0), 1, "RyCodecOutputCleanup");
    return failures == 0 ? 0 : 1;
}
