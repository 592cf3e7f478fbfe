/*
 * play_stream - the smallest complete host: plays a raw H.264 or H.265 file
 * (Annex B) through libRYDisplay.so as a camera client feeds a live stream,
 * headless, counts the pictures the position callback reports, writes a
 * snapshot and closes.
 *
 *     play_stream FILE h264|h265 SNAPSHOT.png
 *
 * It includes RYDisplay.h and nothing else of the library.
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <RYDisplay.h>

/* Called on a thread of the player, once per picture shown. */
static void on_position(const void *frame, intptr_t user) {
    (void)frame;
    atomic_fetch_add((atomic_uint *)user, 1);
}

static void sleep_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* The offset of the next start code (00 00 01, or 00 00 00 01) at or after
 * `from`, or `size`; `*length` gets the start code's length. */
static size_t next_start(const uint8_t *data, size_t size, size_t from, size_t *length) {
    for (size_t i = from; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            *length = (i > from && data[i - 1] == 0) ? 4 : 3;
            return *length == 4 ? i - 1 : i;
        }
    }
    *length = 0;
    return size;
}

/* The unit's type, and whether it is a slice that begins a picture. */
static int unit_type(const uint8_t *unit, int h265) {
    return h265 ? (unit[0] >> 1) & 0x3f : unit[0] & 0x1f;
}

static int is_slice(int type, int h265) { return h265 ? type < 32 : type == 1 || type == 5; }

/* Whether a unit begins a new access unit: a delimiter, a parameter set, an
 * SEI, or the first slice of a picture. */
static int begins_access_unit(const uint8_t *unit, size_t size, int h265) {
    if (size < 3)
        return 0;
    const int type = unit_type(unit, h265);
    if (is_slice(type, h265))
        return (unit[h265 ? 2 : 1] & 0x80) != 0; /* first slice flag */
    return h265 ? (type >= 32 && type <= 35) || type == 39 : type >= 6 && type <= 9;
}

/* Hands one access unit to the library, with its timestamp in milliseconds;
 * a busy engine is waited for and the same frame given again. */
static void feed(CodecContext *context, const uint8_t *data, size_t size, int key,
                 unsigned number) {
    FrameHeader frame;
    memset(&frame, 0, sizeof frame);
    frame.frameKind = (uint32_t)(key ? 1 : 2) << 2; /* bits 0-1 zero: video */
    frame.coder = (uint8_t)context->u.stream.videoCoder;
    frame.frameRate = 25;
    frame.wordA = number * 40;
    frame.data = data;
    frame.dataLength = (int32_t)size;
    while (RyInputData(context, &frame) == RY_E_BUSY)
        sleep_ms(5);
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s FILE h264|h265 SNAPSHOT\n", argv[0]);
        return 2;
    }
    const int h265 = strcmp(argv[2], "h265") == 0;
    FILE *file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    fseek(file, 0, SEEK_END);
    const long fileSize = ftell(file);
    fseek(file, 0, SEEK_SET);
    uint8_t *data = malloc(fileSize > 0 ? (size_t)fileSize : 1);
    const size_t size = data ? fread(data, 1, (size_t)fileSize, file) : 0;
    fclose(file);

    /* Open a live stream: objectType 2 and a stream descriptor. */
    CodecContext context;
    memset(&context, 0, sizeof context);
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder = h265 ? RY_CODER_H265 : RY_CODER_H264;
    context.u.stream.frameRate = 25;
    if (RyOpenCodecObject(&context) != 1) {
        fprintf(stderr, "the stream could not be opened\n");
        return 3;
    }
    atomic_uint shown = 0;
    RySetPlayerPositionCallback(&context, on_position, (intptr_t)&shown);
    PlayRecord play;
    memset(&play, 0, sizeof play); /* window 0: headless */
    RyStartPlay(&context, &play);

    /* Feed one access unit per call, at 25 frames per second. */
    unsigned fed = 0;
    size_t length, nextLength;
    size_t accessUnit = size;
    int hasSlice = 0, key = 0;
    for (size_t at = next_start(data, size, 0, &length); at < size;) {
        const size_t unit = at + length;
        const size_t next = next_start(data, size, unit, &nextLength);
        if (hasSlice && begins_access_unit(data + unit, next - unit, h265)) {
            feed(&context, data + accessUnit, at - accessUnit, key, fed++);
            sleep_ms(40);
            accessUnit = size;
            hasSlice = key = 0;
        }
        if (accessUnit == size)
            accessUnit = at;
        if (unit < next) {
            const int type = unit_type(data + unit, h265);
            hasSlice |= is_slice(type, h265);
            key |= h265 ? type == 32 : type == 7; /* begins with its parameter sets */
        }
        at = next;
        length = nextLength;
    }
    if (accessUnit < size)
        feed(&context, data + accessUnit, size - accessUnit, key, fed++);

    /* Wait until the pictures stop coming, then take a snapshot. */
    unsigned last = ~0u;
    for (int quiet = 0; quiet < 5; sleep_ms(100)) {
        unsigned now = atomic_load(&shown);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    const int32_t snapshot = RySnapshot(&context, (intptr_t)argv[3], 0);
    RyStopPlay(&context, 0);
    RyCloseCodecObject(&context);
    free(data);
    printf("frames fed %u, pictures shown %u, snapshot %s\n", fed, last,
           snapshot == 0 ? "written" : "failed");
    return fed > 0 && last > 0 && snapshot == 0 ? 0 : 1;
}
