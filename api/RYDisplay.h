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
#define RY_E_FISHEYE_MODE (-50)   /* RY_SetWindowMode: a mode value not defined below */
#define RY_E_LOOKAT_VALUE (-51)   /* RY_SetLookAtParam: a look-at value not defined below */
#define RY_E_SHAPE_RECORD (-52)   /* RY_PaintShape: malformed shape record; nothing changed */
#define RY_E_SHAPE_LIMIT (-53)    /* RY_PaintShape: the port holds RY_SHAPE_MAX_PER_PORT shapes */
#define RY_E_SHAPE_ID (-54)       /* RY_PaintShape: removal of an id the port does not hold */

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
/*
 * RY_SetWindowMode(port, mode) (RySetFishEyeMode's second value): how the
 * port shows a round fisheye picture. mode = layout | mount | flags.
 *
 * The lens is equidistant (distance from the circle's centre proportional to
 * the angle from the lens axis). Directions are those of a viewer in the
 * room: pan turns right for positive degrees, tilt looks up for positive
 * degrees, tilt 0 is the horizon. Where the picture's top lies: a ceiling
 * camera (looking down) has pan 0 at the top of the circle; a table camera
 * (looking up) at the bottom; a wall camera looks at pan 0, tilt 0 with its
 * lens axis.
 *
 * The dewarped picture is what the window shows and what the draw callback
 * receives (at the window's size; headless at the sizes given below). The
 * decode callback always receives the camera's picture; RY_Snapshot writes
 * the camera's picture too, unless RY_FISHEYE_SNAPSHOT_VIEW is set, which
 * makes it write the dewarped picture (at the headless size, without shapes).
 * In a layout other than RY_FISHEYE_AS_SENT, RY_ShowRect is kept but not
 * applied. A change shows in the next picture presented; a paused port shows
 * its last picture again at once. Another value answers RY_E_FISHEYE_MODE and
 * changes nothing.
 */
#define RY_FISHEYE_AS_SENT 0        /* the camera's picture, undewarped (the default) */
#define RY_FISHEYE_SINGLE 1         /* one virtual pan-tilt-zoom view: view 0; headless the
                                       picture's size */
#define RY_FISHEYE_PANORAMA 2       /* one panorama around view 0's pan, equal angles per pixel:
                                       ceiling and table 360 degrees wide, the 90 degrees from the
                                       horizon to the lens axis high (headless twice the picture's
                                       width, half its height); wall 180 wide, from 45 above to 45
                                       below the horizon (headless the picture's width, half its
                                       height) */
#define RY_FISHEYE_DUAL_PANORAMA 3  /* two 180-degree panoramas one above the other, each 90
                                       degrees high: ceiling and table the half around view 0's
                                       pan on top, the opposite half below; wall the part above
                                       the horizon on top, the part below it below; headless the
                                       picture's size */
#define RY_FISHEYE_QUAD 4           /* views 0 to 3 in a 2 x 2 grid: 0 top left, 1 top right,
                                       2 bottom left, 3 bottom right; headless the picture's size */
#define RY_FISHEYE_LAYOUT_MASK 0xff
#define RY_FISHEYE_CEILING 0x000    /* mount: camera on the ceiling, looking down (the default) */
#define RY_FISHEYE_WALL 0x100       /* mount: camera on a wall, looking ahead */
#define RY_FISHEYE_TABLE 0x200      /* mount: camera on a table, looking up */
#define RY_FISHEYE_MOUNT_MASK 0xff00
#define RY_FISHEYE_SNAPSHOT_VIEW 0x10000 /* flag: RY_Snapshot writes the dewarped picture */
/*
 * Changing the mount sets the four views to that mount's defaults: ceiling
 * pan 0, 90, 180, 270 at tilt -45; table the same at tilt 45; wall pan -30,
 * 30, -30, 30 at tilt 20, 20, -20, -20; field of view 90 in all. Changing
 * only the layout keeps the views.
 *
 * RY_SetLookAtParam(port, value, five floats) (RySetFisheyeLookAt):
 *   value 0 to 3: view 0 to 3; floats pan, tilt, field of view (degrees, the
 *     view's horizontal angle: the zoom), the last two unused. Pan is wrapped
 *     into -180 to 180 (view 0's pan also turns the panoramas), tilt clamped
 *     to -90 to 90, field of view to 10 to 150.
 *   value RY_LOOKAT_LENS: floats centre x, centre y, radius (picture pixels,
 *     of the fisheye circle), the lens's field of view (degrees), one unused.
 *     Centre values below 0 mean the picture's centre, a radius of 0 or less
 *     half the picture's shorter side; these are the defaults, with 180
 *     degrees. The centre is clamped into the picture, the radius to 8 to the
 *     picture's diagonal, the field of view to 60 to 360.
 * A float that is not a number answers RY_E_BAD_ARGUMENT, null floats
 * RY_E_BAD_ARGUMENT, another value RY_E_LOOKAT_VALUE; nothing changes then.
 * Views and lens stay set across layout changes and RY_Stop.
 *
 * Through libRYDisplay.so (RySetFishEyeMode, RySetFisheyeLookAt, RyPaintShape,
 * RyPaintClean) these calls answer 0 whatever the engine answers; the engine
 * writes every refusal to the log (Tn_Write_Log) with its status.
 */
#define RY_LOOKAT_VIEW_COUNT 4
#define RY_LOOKAT_LENS 16

/* Shape records. */
/*
 * RY_PaintShape(port, first, second) (RyPaintShape): first = address of an
 * RyShape record, second = the shape's id (any value). A record with kind
 * RY_SHAPE_REMOVE removes the shape of that id (RY_E_SHAPE_ID when there is
 * none); any other kind adds the shape, or replaces the one with the same id.
 * The engine copies the record during the call; the host's memory is not
 * read afterwards. At most RY_SHAPE_MAX_PER_PORT shapes per port; one more
 * answers RY_E_SHAPE_LIMIT. RY_PaintClean(port) removes all. Shapes stay
 * across RY_Stop and buffer resets, and are drawn in the order they were
 * first added.
 *
 * Coordinates are picture pixels (0,0 the top left corner of the camera's
 * picture), so a shape stays on its object: with RY_ShowRect and window
 * scaling its points are mapped to window pixels and drawn there, with line
 * width and font size in window pixels. In a fisheye layout the shapes are
 * drawn on the camera's picture before dewarping and bend with it (line width
 * and font size then in picture pixels). Shapes are drawn anti-aliased after
 * the picture and before the draw callback, so the host can draw on top;
 * the decode callback and snapshots carry no shapes.
 *
 * Malformed records answer RY_E_SHAPE_RECORD, write a line to the log and
 * change nothing: a null address, `size` other than sizeof(RyShape), an
 * unknown kind or flag, a point count out of range for the kind, a
 * coordinate, width or font size that is not a finite number (or a width or
 * size below 0 or above 1000), text not zero-terminated within its field.
 * Nothing beyond sizeof(RyShape) bytes is read.
 */
#define RY_SHAPE_MAX_PER_PORT 256
#define RY_SHAPE_MAX_POINTS 64
#define RY_SHAPE_TEXT_BYTES 64

#define RY_SHAPE_REMOVE 0      /* remove the shape of this id; the other fields are not used */
#define RY_SHAPE_RECTANGLE 1   /* points[0] and points[1]: two opposite corners */
#define RY_SHAPE_LINE 2        /* points[0] to points[1] */
#define RY_SHAPE_POLYLINE 3    /* 2 to RY_SHAPE_MAX_POINTS points, open */
#define RY_SHAPE_POLYGON 4     /* 3 to RY_SHAPE_MAX_POINTS points, closed */
#define RY_SHAPE_TEXT 5        /* text with the left end of its baseline at points[0] */

#define RY_SHAPE_FILLED 1      /* flag: rectangles and polygons filled instead of outlined */

typedef struct RyShapePoint {
    float x;               /* 0: picture pixels */
    float y;               /* 4 */
} RyShapePoint;

typedef struct RyShape {
    uint32_t size;         /*   0: sizeof(RyShape), 616 */
    int32_t kind;          /*   4: RY_SHAPE_... */
    uint32_t color;        /*   8: 0xAARRGGBB; alpha 255 opaque, 0 invisible */
    uint32_t flags;        /*  12: RY_SHAPE_FILLED or 0 */
    float lineWidth;       /*  16: pixels (see above); 0 means 1 */
    float fontSize;        /*  20: text height in pixels; 0 means 16 */
    int32_t pointCount;    /*  24: points used; rectangle and line 2, text 1 */
    uint32_t reserved28;   /*  28: 0 */
    RyShapePoint points[RY_SHAPE_MAX_POINTS]; /* 32 */
    char text[RY_SHAPE_TEXT_BYTES];           /* 544: UTF-8, zero-terminated (text kind) */
    uint8_t reserved608[8];                   /* 608: 0 */
} RyShape;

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

/* SnapshotRequest - RySnapshotFromFile's record. */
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
RY_STATIC_ASSERT(sizeof(RyShape) == 616, "RyShape size");
RY_STATIC_ASSERT(offsetof(RyShape, pointCount) == 24, "shape pointCount");
RY_STATIC_ASSERT(offsetof(RyShape, points) == 32, "shape points");
RY_STATIC_ASSERT(offsetof(RyShape, text) == 544, "shape text");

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
