/*
 * RYDisplay.h - the one header a host includes to use libRYDisplay.so.
 *
 * Every record is little-endian and declared with fixed-width fields. Offsets
 * are those of the 32-bit interface; on a 64-bit build only fields that hold a
 * pointer widen (CodecContext.object, FrameHeader.data, CodecFrame.data), and
 * every offset is checked below with static assertions.
 *
 * Status values: every export returns a signed 32-bit status. -1 is the
 * library's own failure value; 1 is the success of the exports that open an
 * object or close a display or a talk capture; any other value is passed
 * through unchanged from the player library; the values our engine defines
 * are below.
 *
 * The header compiles as C11 and as C++.
 *
 * Threads: callbacks arrive on the player's threads. A host may call any
 * export from inside a callback, except two that close the display's player
 * stream: RyCloseCodecObject, and RyInputData with a frame of another video
 * coder (which reopens the stream). The player refuses to close a stream
 * from inside that stream's own callback, so the display would be freed, or
 * its old stream left running, while the player still calls it. Do those
 * from another thread.
 */
#ifndef RYDISPLAY_API_RYDISPLAY_H
#define RYDISPLAY_API_RYDISPLAY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(RYDISPLAY_BUILDING_LIBRARY)
#define RY_API __declspec(dllexport)
#else
#define RY_API __declspec(dllimport)
#endif
#define RY_CALL __stdcall
#else
#define RY_API __attribute__((visibility("default")))
#define RY_CALL
#endif

#ifdef __cplusplus
#define RY_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RY_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX == 0xffffffffu
#define RY_POINTER_BYTES 4
#else
#define RY_POINTER_BYTES 8
#endif

/* Video coder numbers the library knows. */
#define RY_CODER_H264 96
#define RY_CODER_H265 150

/*
 * Status values of our player library, passed through unchanged by the
 * exports. 0 (or a positive value where a call says so) is success; -1 is
 * the display library's own failure value. Ranges by subsystem: -2 to -19
 * the live path, -20 to -29 recording, -30 to -39 record files, -40 to -49
 * sound and talk, -50 to -59 fisheye views and shapes, -60 to -69 limits.
 */
#define RY_OK 0
#define RY_E_LIBRARY (-1)         /* the display library's own failure */
#define RY_E_BAD_HANDLE (-2)      /* unknown, closed or wrong-kind handle */
#define RY_E_BAD_ARGUMENT (-3)    /* null pointer, value out of range */
#define RY_E_NOT_SUPPORTED (-4)   /* the call is not supported by this engine */
#define RY_E_BUSY (-5)            /* input queue full: the frame was not taken, nothing lost */
#define RY_E_NO_PICTURE (-6)      /* no picture decoded yet */
#define RY_E_UNSUPPORTED_CODER (-7) /* video frame of a coder the engine cannot decode */
#define RY_E_NEED_KEY_FRAME (-8)  /* the decoder needs a key frame; feed from the next one */
#define RY_E_IMAGE_FORMAT (-9)    /* snapshot path with an unknown extension */
#define RY_E_IO (-10)             /* a path that cannot be opened, written or read */
#define RY_E_NO_DISPLAY (-11)     /* no reachable X display, or no such window */
#define RY_E_IN_CALLBACK (-12)    /* call not allowed from inside a callback of the engine */
#define RY_E_NO_MEMORY (-13)      /* an allocation failed */
#define RY_E_DECODER (-14)        /* the decoder could not be opened */
#define RY_E_TOO_MANY (-15)       /* every port slot is in use (RY_MAX_PORTS) */

/* Recording statuses (-20 to -29). */

/* Record file statuses (-30 to -39). */

/* Sound and talk statuses (-40 to -49). */

/* Fisheye and shape statuses (-50 to -59). */

/* Limit statuses (-60 to -69). */

/*
 * Message codes, as the message callback receives them. The display library
 * hands 256 to 259 to the host as 25 to 28 and every other code unchanged.
 * Ranges: 256 to 269 the live path, 270 to 279 recording, 280 to 289 record
 * files, 290 to 299 sound and talk, 300 to 309 fisheye views and shapes.
 */
#define RY_MSG_FIRST_PICTURE 256     /* first picture presented since open; third: wordA */
#define RY_MSG_KEY_FRAME_NEEDED 257  /* decoder met corrupt data and waits for a key
                                        frame (RY_InputData answers -8); third: wordA */
#define RY_MSG_UNSUPPORTED_CODER 258 /* a video frame of an unknown coder; third: the coder */
#define RY_MSG_INPUT_OVERFLOW 259    /* a frame was refused with RY_E_BUSY; sent once until
                                        the queue takes a frame again; third: 0 */
#define RY_MSG_SIZE_CHANGED 260      /* the picture size changed; third: width << 16 | height */

/* Recording messages (270 to 279). */

/* Record file messages (280 to 289). */

/* Sound and talk messages (290 to 299). */

/* Fisheye and shape messages (300 to 309). */

/*
 * Audio coder numbers (StreamDescriptor.audioCoder, MediaInfo.audioCoder,
 * CaptureParams word 4). 0 means 2 wherever a coder is read. G.711, G.726
 * and PCM are 8 kHz mono; AAC carries its own rate and channels.
 */
#define RY_AUDIO_CODER_G711U 1    /* G.711 mu-law */
#define RY_AUDIO_CODER_G711A 2    /* G.711 A-law, the default */
#define RY_AUDIO_CODER_G726 3     /* G.726, 32 kbit/s */
#define RY_AUDIO_CODER_AAC 4      /* AAC in ADTS frames */
#define RY_AUDIO_CODER_PCM 5      /* 16-bit little-endian PCM */

/* Record parameters (RecordParams words 256 to 258). */

/* Record file play and snapshot words. */

/* Sound and talk values. */

/* Fisheye modes and look-at values. */

/* Shape records. */

/* CodecContext.objectType values. */
#define RY_OBJECT_RECORD_FILE 1
#define RY_OBJECT_LIVE_STREAM 2

/* Size of the path area of a CodecContext (bytes 24 on). */
#define RY_CONTEXT_PATH_BYTES 1000

/*
 * StreamDescriptor - 32 bytes a host places at byte 24 of a CodecContext
 * before it opens a live stream or a record object. Offsets in the comments
 * count from the start of the descriptor (add 24 for the CodecContext).
 */
typedef struct StreamDescriptor {
    uint16_t streamFlag;   /*  0: 1 gives the stream's flagValue 4 */
    uint8_t reserved2[2];  /*  2 */
    uint16_t MediaType;    /*  4: bits 0 and 1 used (0 = video) */
    uint8_t reserved6[3];  /*  6 */
    uint8_t videoCoder;    /*  9: 96 H.264, 150 H.265; 0 means H.264 on a live stream */
    uint8_t audioCoder;    /* 10: 0 means 2 */
    uint8_t reserved11[5]; /* 11 */
    uint32_t wordA;        /* 16: passed to the stream's MediaInfo unchanged */
    uint16_t width;        /* 20 */
    uint16_t height;       /* 22 */
    uint16_t frameRate;    /* 24: frames per second */
    uint8_t reserved26[6]; /* 26 */
} StreamDescriptor;

/*
 * CodecContext - the host's handle record. The library keeps only `object` in
 * it; it reads `objectType` and the bytes from 24 on (a record file's path or
 * a StreamDescriptor). The host zeroes `object` before the first open.
 */
typedef struct CodecContext {
    uint8_t host0[8];      /*  0: the host's */
    void *object;          /*  8: the library's object, or null */
#if RY_POINTER_BYTES == 4
    uint8_t host12[8];     /* 12: the host's */
#else
    uint8_t host16[4];     /* 16: the host's */
#endif
    int32_t objectType;    /* 20: 1 record file, 2 live stream */
    union {
        StreamDescriptor stream;            /* 24: objectType 2, record objects */
        char path[RY_CONTEXT_PATH_BYTES];   /* 24: objectType 1, zero-terminated */
    } u;
} CodecContext;

/*
 * FrameHeader - accompanies every frame given to RyInputData and
 * RyInputRecordData. frameKind bits 0-1 are the frame's MediaType (0 video),
 * bits 2-6 the frame type.
 */
typedef struct FrameHeader {
    uint8_t reserved0[10];
    uint8_t frameFlag;     /* 10: 1 gives the frame's flagValue 4 (live input) */
    uint8_t reserved11;
    uint32_t frameKind;    /* 12 */
    uint8_t reserved16;
    uint8_t coder;         /* 17: the frame's coder */
    uint8_t reserved18[6];
    uint32_t wordA;        /* 24: the host's timestamp, in milliseconds */
    uint16_t width;        /* 28 */
    uint16_t height;       /* 30 */
    uint16_t frameRate;    /* 32 */
    uint8_t reserved34[2];
    uint32_t wordB;        /* 36 */
    uint8_t reserved40[32];
    const void *data;      /* 72: the frame's media data */
#if RY_POINTER_BYTES == 4
    uint8_t reserved76[12];
#else
    uint8_t reserved80[8];
#endif
    int32_t dataLength;    /* 88: bytes of media data */
} FrameHeader;

/* PlayRecord - names the render window for RyStartPlay. */
typedef struct PlayRecord {
    uint32_t host0[4];     /*  0: the host's, copied, never interpreted */
    uint32_t window;       /* 16: the window to render into (an X11 window id here) */
    uint32_t host20;       /* 20: the host's */
} PlayRecord;

/* RecordParams - 259 words describing a recording; word 257 is passed apart. */
#define RY_RECORD_PARAMS_WORDS 259
#define RY_RECORD_PARAMS_WORD_PASSED 257
typedef struct RecordParams {
    uint32_t words[RY_RECORD_PARAMS_WORDS];
} RecordParams;

/* MediaInfo - the player's 28-byte description of a stream or of one frame. */
typedef struct MediaInfo {
    uint16_t videoCoder;   /*  0 */
    uint16_t audioCoder;   /*  2 */
    uint16_t frameRate;    /*  4 */
    uint16_t reserved6;    /*  6: always 0 */
    uint16_t width;        /*  8 */
    uint16_t height;       /* 10 */
    uint16_t frameType;    /* 12 */
    uint16_t keyFrame;     /* 14: 1 for a key frame */
    uint16_t MediaType;    /* 16: 0 video, 1 audio */
    uint16_t flagValue;    /* 18 */
    uint32_t wordA;        /* 20: timestamp in milliseconds on frames */
    uint32_t wordB;        /* 24 */
} MediaInfo;

/* PlayerCtrlCommand - RyPlayerCtrl's record. */
#define RY_CTRL_PAUSE 1
#define RY_CTRL_RESUME 2
#define RY_CTRL_SET_SPEED 3
#define RY_CTRL_RESET_BUFFER 5
#define RY_CTRL_STEP 9
typedef struct PlayerCtrlCommand {
    uint8_t host0[48];     /*  0: not read */
    int32_t command;       /* 48: 1 pause, 2 resume, 3 speed, 5 reset, 9 step */
    char speed[12];        /* 52: "1/16" ... "1/1" ... "16/1", zero-terminated */
} PlayerCtrlCommand;

/* DisplayRect - the part of the picture to show, in picture pixels. */
typedef struct DisplayRect {
    int32_t left;          /*  0 */
    int32_t top;           /*  4 */
    int32_t right;         /*  8: exclusive */
    int32_t bottom;        /* 12: exclusive */
} DisplayRect;

/* LookAtParams - five floats for the fisheye view. */
typedef struct LookAtParams {
    float values[5];
} LookAtParams;

/* SnapshotRequest - RySnapshotFromFile's record. A path whose zero is not
 * inside its field is refused with -1, as is such a path in a CodecContext. */
#define RY_SNAPSHOT_PATH_BYTES 1024
typedef struct SnapshotRequest {
    char sourcePath[RY_SNAPSHOT_PATH_BYTES]; /*    0: record file, zero-terminated */
    char imagePath[RY_SNAPSHOT_PATH_BYTES];  /* 1024: image to write, zero-terminated */
    uint32_t word2048;     /* 2048: handed to the player last */
    uint32_t word2052;     /* 2052: handed to the player first of the three */
    uint32_t word2056;     /* 2056: handed to the player second */
    uint32_t videoCoder;   /* 2060: 150 selects the H.265 variant */
} SnapshotRequest;

/* TalkParams - RyOpenTalk's record; bytes 0 to 19 reach the capture. */
typedef struct TalkParams {
    uint32_t word0;
    uint32_t word4;
    uint32_t word8;
    uint16_t field12;
    uint16_t field14;
    uint32_t word16;
    uint32_t word20;       /* not used */
} TalkParams;

/* CaptureParams - the player's capture record, built from a TalkParams. */
typedef struct CaptureParams {
    uint32_t word0;
    uint32_t word4;
    uint32_t word8;
    uint16_t field12;
    uint16_t field14;
    uint32_t word16;
    uint32_t zero20;       /* always 0 */
} CaptureParams;

/* PositionFrame - handed to the position callback; valid during the call. */
typedef struct PositionFrame {
    uint8_t zero0[52];
    uint32_t position;     /* 52: the host's timestamp of the picture (FrameHeader.wordA) */
} PositionFrame;

/*
 * CodecFrame - handed to the codec callback; 60 bytes, valid during the call.
 * On a 64-bit build `data` covers bytes 28 to 35 and is not aligned.
 */
#pragma pack(push, 4)
typedef struct CodecFrame {
    uint8_t zero0[28];
    const void *data;      /* 28: the captured block */
#if RY_POINTER_BYTES == 4
    uint8_t zero32[12];
#else
    uint8_t zero36[8];
#endif
    int32_t dataLength;    /* 44: bytes in the block */
    uint8_t zero48[12];
} CodecFrame;
#pragma pack(pop)

/* Host callbacks. */
typedef void (*RyMessageCallback)(int32_t code, const void *recordParams, intptr_t user);
typedef void (*RyDrawCallback)(intptr_t drawValue, intptr_t user);
typedef void (*RyPositionCallback)(const void *positionFrame, intptr_t user);
typedef void (*RyCodecCallback)(const void *codecFrame, intptr_t user);

/* The 38 exports. */
RY_API int32_t RY_CALL RyOpenCodecObject(CodecContext *context);
RY_API int32_t RY_CALL RyCloseCodecObject(CodecContext *context);
RY_API int32_t RY_CALL RyStartPlay(CodecContext *context, const PlayRecord *record);
RY_API int32_t RY_CALL RyStopPlay(CodecContext *context, intptr_t value);
RY_API int32_t RY_CALL RyInputData(CodecContext *context, const FrameHeader *frame);
RY_API int32_t RY_CALL RyGetVideoSize(CodecContext *context, int32_t *first, int32_t *second);
RY_API int32_t RY_CALL RyPlayerCtrl(CodecContext *context, const PlayerCtrlCommand *command);
RY_API int32_t RY_CALL RySetPlayerMessageCallback(CodecContext *context, RyMessageCallback callback,
                                                   intptr_t user);
RY_API int32_t RY_CALL RySetCodecCallback(CodecContext *context, intptr_t first, intptr_t second,
                                           intptr_t third, RyCodecCallback callback, intptr_t user);
RY_API int32_t RY_CALL RySetVideoDrawCallback(CodecContext *context, RyDrawCallback callback,
                                               intptr_t user);
RY_API int32_t RY_CALL RySetPlayerPositionCallback(CodecContext *context, RyPositionCallback callback,
                                                    intptr_t user);
RY_API int32_t RY_CALL RyShowRect(CodecContext *context, const DisplayRect *rect);
RY_API int32_t RY_CALL RyOpenSound(CodecContext *context);
RY_API int32_t RY_CALL RyCloseSound(CodecContext *context);
RY_API int32_t RY_CALL RyStartRecord(CodecContext *context, const RecordParams *params);
RY_API int32_t RY_CALL RyStopRecord(CodecContext *context);
RY_API int32_t RY_CALL RySnapshot(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyRefreshWindow(CodecContext *context);
RY_API int32_t RY_CALL RySetDisplayMode(CodecContext *context, int32_t mode);
RY_API int32_t RY_CALL RyAddFisheyeWindow(CodecContext *context, intptr_t value);
RY_API int32_t RY_CALL RyRemoveFisheyeWindow(CodecContext *context, intptr_t value);
RY_API int32_t RY_CALL RySetFishEyeMode(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RySetViewport(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RySetFisheyeLookAt(CodecContext *context, intptr_t value,
                                           const LookAtParams *params);
RY_API int32_t RY_CALL RyPaintShape(CodecContext *context, intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyPaintClean(CodecContext *context);
RY_API int32_t RY_CALL RyCreatePlayWindow(CodecContext *context);
RY_API int32_t RY_CALL RyDestoryPlayWindow(intptr_t value);
RY_API int32_t RY_CALL RyCodecOutputInitialize(intptr_t value);
RY_API int32_t RY_CALL RyCodecOutputCleanup(intptr_t value);
RY_API int32_t RY_CALL RySetCodecVolume(intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyCaptureWindowScreen(intptr_t first, intptr_t second);
RY_API int32_t RY_CALL RyCreateRecordObject(CodecContext *context, const RecordParams *params);
RY_API int32_t RY_CALL RyInputRecordData(CodecContext *context, const FrameHeader *frame);
RY_API int32_t RY_CALL RyCloseRecordObject(CodecContext *context);
RY_API int32_t RY_CALL RyOpenTalk(CodecContext *context, const TalkParams *params);
RY_API int32_t RY_CALL RyCloseTalk(CodecContext *context);
RY_API int32_t RY_CALL RySnapshotFromFile(intptr_t unused, const SnapshotRequest *request);

/* Layout checks: the 32-bit offsets, widened only where a pointer lives. */
RY_STATIC_ASSERT(sizeof(StreamDescriptor) == 32, "StreamDescriptor size");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, streamFlag) == 0, "streamFlag");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, MediaType) == 4, "MediaType");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, videoCoder) == 9, "videoCoder");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, audioCoder) == 10, "audioCoder");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, wordA) == 16, "wordA");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, width) == 20, "width");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, height) == 22, "height");
RY_STATIC_ASSERT(offsetof(StreamDescriptor, frameRate) == 24, "frameRate");

RY_STATIC_ASSERT(offsetof(CodecContext, object) == 8, "object");
RY_STATIC_ASSERT(offsetof(CodecContext, objectType) == 20, "objectType");
RY_STATIC_ASSERT(offsetof(CodecContext, u) == 24, "path or descriptor");
RY_STATIC_ASSERT(offsetof(CodecContext, u.stream.videoCoder) == 33, "descriptor videoCoder");
RY_STATIC_ASSERT(offsetof(CodecContext, u.stream.frameRate) == 48, "descriptor frameRate");

RY_STATIC_ASSERT(offsetof(FrameHeader, frameFlag) == 10, "frameFlag");
RY_STATIC_ASSERT(offsetof(FrameHeader, frameKind) == 12, "frameKind");
RY_STATIC_ASSERT(offsetof(FrameHeader, coder) == 17, "coder");
RY_STATIC_ASSERT(offsetof(FrameHeader, wordA) == 24, "frame wordA");
RY_STATIC_ASSERT(offsetof(FrameHeader, width) == 28, "frame width");
RY_STATIC_ASSERT(offsetof(FrameHeader, height) == 30, "frame height");
RY_STATIC_ASSERT(offsetof(FrameHeader, frameRate) == 32, "frame frameRate");
RY_STATIC_ASSERT(offsetof(FrameHeader, wordB) == 36, "frame wordB");
RY_STATIC_ASSERT(offsetof(FrameHeader, data) == 72, "frame data");
RY_STATIC_ASSERT(offsetof(FrameHeader, dataLength) == 88, "frame dataLength");
RY_STATIC_ASSERT(sizeof(FrameHeader) >= 92, "FrameHeader size");

RY_STATIC_ASSERT(sizeof(PlayRecord) == 24, "PlayRecord size");
RY_STATIC_ASSERT(offsetof(PlayRecord, window) == 16, "window");
RY_STATIC_ASSERT(sizeof(RecordParams) == 1036, "RecordParams size");

RY_STATIC_ASSERT(sizeof(MediaInfo) == 28, "MediaInfo size");
RY_STATIC_ASSERT(offsetof(MediaInfo, audioCoder) == 2, "audioCoder");
RY_STATIC_ASSERT(offsetof(MediaInfo, frameRate) == 4, "frameRate");
RY_STATIC_ASSERT(offsetof(MediaInfo, width) == 8, "width");
RY_STATIC_ASSERT(offsetof(MediaInfo, height) == 10, "height");
RY_STATIC_ASSERT(offsetof(MediaInfo, frameType) == 12, "frameType");
RY_STATIC_ASSERT(offsetof(MediaInfo, keyFrame) == 14, "keyFrame");
RY_STATIC_ASSERT(offsetof(MediaInfo, MediaType) == 16, "MediaType");
RY_STATIC_ASSERT(offsetof(MediaInfo, flagValue) == 18, "flagValue");
RY_STATIC_ASSERT(offsetof(MediaInfo, wordA) == 20, "wordA");
RY_STATIC_ASSERT(offsetof(MediaInfo, wordB) == 24, "wordB");

RY_STATIC_ASSERT(offsetof(PlayerCtrlCommand, command) == 48, "command");
RY_STATIC_ASSERT(offsetof(PlayerCtrlCommand, speed) == 52, "speed");
RY_STATIC_ASSERT(sizeof(DisplayRect) == 16, "DisplayRect size");
RY_STATIC_ASSERT(sizeof(LookAtParams) == 20, "LookAtParams size");

RY_STATIC_ASSERT(sizeof(SnapshotRequest) == 2064, "SnapshotRequest size");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, imagePath) == 1024, "imagePath");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, word2048) == 2048, "word 2048");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, word2052) == 2052, "word 2052");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, word2056) == 2056, "word 2056");
RY_STATIC_ASSERT(offsetof(SnapshotRequest, videoCoder) == 2060, "snapshot videoCoder");

RY_STATIC_ASSERT(sizeof(TalkParams) == 24, "TalkParams size");
RY_STATIC_ASSERT(offsetof(TalkParams, field12) == 12, "field12");
RY_STATIC_ASSERT(offsetof(TalkParams, field14) == 14, "field14");
RY_STATIC_ASSERT(offsetof(TalkParams, word16) == 16, "word16");
RY_STATIC_ASSERT(sizeof(CaptureParams) == 24, "CaptureParams size");
RY_STATIC_ASSERT(offsetof(CaptureParams, zero20) == 20, "zero20");

RY_STATIC_ASSERT(sizeof(PositionFrame) == 56, "PositionFrame size");
RY_STATIC_ASSERT(offsetof(PositionFrame, position) == 52, "position");

RY_STATIC_ASSERT(sizeof(CodecFrame) == 60, "CodecFrame size");
RY_STATIC_ASSERT(offsetof(CodecFrame, data) == 28, "codec data");
RY_STATIC_ASSERT(offsetof(CodecFrame, dataLength) == 44, "codec dataLength");

#ifdef __cplusplus
}
#endif

#endif /* RYDISPLAY_API_RYDISPLAY_H */
