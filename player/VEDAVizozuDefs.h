/*
 * VEDAVizozuDefs.h - the values our player library defines: status values,
 * coder numbers, play modes, message codes and the records it hands to
 * callbacks. Hosts see these values unchanged through libRYDisplay.so.
 */
#ifndef RYDISPLAY_PLAYER_VEDAVIZOZUDEFS_H
#define RYDISPLAY_PLAYER_VEDAVIZOZUDEFS_H

#include <stddef.h>
#include <stdint.h>

#include "RYDisplay.h" /* status values, message codes and every value a host meets */

/* Coder numbers (MediaInfo.videoCoder). A stream opened with any other
 * number opens; its video frames are refused with RY_E_UNSUPPORTED_CODER
 * and the message RY_MSG_UNSUPPORTED_CODER is sent once per stream. */
#define RY_VIDEO_CODER_H264 RY_CODER_H264
#define RY_VIDEO_CODER_H265 RY_CODER_H265

/* MediaInfo.MediaType values. Every value but 0 is taken for audio; audio
 * frames are accepted (RY_OK) and dropped: this engine has no sound output. */
#define RY_MEDIA_VIDEO 0
#define RY_MEDIA_AUDIO 1

/* MediaInfo of a frame: keyFrame 1 marks a frame the decoder can start
 * from; wordA is the host's timestamp of the frame in milliseconds, handed
 * back unchanged with the decoded picture (RyFrameInfo.timestamp and the
 * sixth decode value). MediaInfo.frameRate of RY_OpenStream and
 * RY_SetStreamInfo is in frames per second; 0 or more than 240 means 25. */

/* Ports: at most this many live streams are open at once; RY_OpenStream
 * beyond that answers RY_E_TOO_MANY and writes the reason with Tn_Write_Log. */
#define RY_MAX_PORTS 1024

/* Input queue of a port: a frame that would exceed either bound is refused
 * with RY_E_BUSY; a frame longer than RY_QUEUE_MAX_BYTES, or with no data,
 * with RY_E_BAD_ARGUMENT. While the port does not play (before RY_Play2, after
 * RY_Stop, while paused) the queue keeps the frames since the last key
 * frame, so that playing shows a picture at once. */
#define RY_QUEUE_MAX_FRAMES 300
#define RY_QUEUE_MAX_BYTES (12 * 1024 * 1024)

/* Play modes (third argument of RY_Play2; any other value is refused with
 * RY_E_BAD_ARGUMENT).
 * 0 lowest latency: a picture is presented as soon as it is decoded; the
 *   decoder uses slice threads only, so no picture waits for later frames.
 *   The speed step is kept but has no effect.
 * 1 smooth: pictures are presented at the stream's frame rate times the
 *   speed factor; a backlog of more than RY_SMOOTH_BACKLOG frames is
 *   presented at once to catch up. The decoder uses 2 frame threads (one
 *   frame of extra delay: a picture comes out when the next frame goes in).
 * 2 buffered: as 1, but a backlog of up to RY_BUFFERED_BACKLOG frames is
 *   played out at the paced rate, the decoder uses up to 4 frame threads
 *   (up to 3 frames of delay) and decodes up to 4 pictures ahead
 *   (throughput over latency).
 * RY_Play2 also ends a pause. Changing the mode of a port that has decoded
 * reopens the decoder, which then waits for the next key frame (RY_InputData
 * answers RY_E_NEED_KEY_FRAME until one comes). */
#define RY_PLAY_LOW_LATENCY 0
#define RY_PLAY_SMOOTH 1
#define RY_PLAY_BUFFERED 2
#define RY_SMOOTH_BACKLOG 4
#define RY_BUFFERED_BACKLOG 50

/* RY_Play2 with a window other than 0: the id of an X11 window on the
 * display named by DISPLAY. Each port draws through an X connection of its
 * own, with shared memory (MIT-SHM) images where the server offers them.
 * Pictures are scaled to the window's current size and follow its resizes;
 * exposures redraw the last picture. RY_E_NO_DISPLAY when no display can be
 * reached or the window does not exist, checked on every call (also for the
 * window already played into); the port then keeps its previous output, and
 * plays on headless once that window or its server is gone.
 * RY_E_NOT_SUPPORTED when the window's visual is not 24 or 32-bit TrueColor
 * with 32-bit pixels holding red, green and blue at bits 16, 8 and 0. */

/* RY_SetSpeed: steps -4 to 4; the presentation rate is multiplied by
 * 2^step (-4 is 1/16, 0 normal, 4 is 16 times). Others: RY_E_BAD_ARGUMENT.
 * RY_Pause: 1 pauses, 0 resumes; others: RY_E_BAD_ARGUMENT. */
#define RY_SPEED_MIN (-4)
#define RY_SPEED_MAX 4

/* Threads: each port has a decoder thread and a presenter thread; every
 * callback of a port runs on its presenter thread, never after
 * RY_CloseStream returned. Any call may be made from inside a callback but
 * RY_CloseStream, which answers RY_E_IN_CALLBACK inside any callback of the
 * engine, for any port: it waits for the port's threads, which from the
 * port's own callback would be waiting for itself, and between two ports
 * closing each other from their callbacks would never end.
 *
 * Messages reach RyPlayerMessageBridge as (port handle, code, third value);
 * the codes and their third values are in RYDisplay.h. */

/* Decode callback (RyPlayerDecodeBridge), once per decoded picture in
 * presentation order, on the port's presenter thread, while the port plays:
 *   1. address of the picture in YUV 4:2:0 planar (I420): the Y plane, then
 *      U, then V, each tightly packed (Y rows of width bytes, U and V rows of
 *      (width+1)/2 bytes, (height+1)/2 rows); valid until the callback returns;
 *   2. its size in bytes;
 *   3. width; 4. height (pixels);
 *   5. picture number, 1 for the first picture decoded since open;
 *   6. timestamp: the wordA (ms) of the frame that carried the picture;
 *   7. address of an RyFrameInfo record (below), valid until the callback
 *      returns;
 *   8. the user value. */
typedef struct RyFrameInfo {
    int32_t width;          /*  0 */
    int32_t height;         /*  4 */
    uint32_t timestamp;     /*  8: wordA (ms) of the frame that carried the picture */
    uint32_t pictureNumber; /* 12: as the fifth decode value */
    int32_t keyFrame;       /* 16: 1 for a picture decoded from a key frame */
    int32_t frameRate;      /* 20: the stream's frame rate in frames per second */
} RyFrameInfo;

/* Draw callback (RyPlayerDrawBridge), once per presented picture (also when
 * a picture is presented again), on the port's presenter thread: first = the
 * port handle, drawValue = address of an RyDrawPicture. The pixels are the
 * output's surface: the host may draw on them before they are shown. With
 * window 0 the surface is the picture (or its RY_ShowRect part) at its own
 * size; with a window it is the window's size. */
typedef struct RyDrawPicture {
    int32_t width;          /*  0: pixels */
    int32_t height;         /*  4: rows */
    int32_t stride;         /*  8: bytes from one row to the next */
    int32_t format;         /* 12: RY_PIXELS_BGRX */
    uint8_t *pixels;        /* 16: first row, top to bottom */
} RyDrawPicture;

/* 32-bit pixels B, G, R, X in memory order (little-endian 0x00RRGGBB). */
#define RY_PIXELS_BGRX 1

/* RY_ShowRect: null or four zero words show the whole picture; otherwise
 * four int32 words left, top, right, bottom in picture pixels, right and
 * bottom exclusive. A rectangle with left < 0, top < 0, right <= left or
 * bottom <= top is refused with RY_E_BAD_ARGUMENT and the previous one stays.
 * A rectangle that reaches past the picture is clipped to it when applied;
 * one wholly outside the picture shows the whole picture. */

/* RY_GetPictureSize: width through the first pointer, height through the
 * second, of the last decoded picture; RY_E_NO_PICTURE before the first. */

/* RY_Snapshot(port, value, 0): value is the address of a zero-terminated
 * path; the last decoded picture is written as JPEG (.jpg, .jpeg), PNG
 * (.png) or BMP (.bmp) by the extension, through a temporary file renamed
 * over the path. RY_E_NO_PICTURE, RY_E_IMAGE_FORMAT, RY_E_BAD_ARGUMENT for a
 * null value, RY_E_IO when the file cannot be made or written whole (no
 * descriptor left, a full disk): then the path keeps what it held and no
 * temporary file is left. */

/* Calls of this engine that are not supported yet answer RY_E_NOT_SUPPORTED
 * for a valid port (RY_OpenSound, RY_CloseSound, RY_StartRecord,
 * RY_StopRecord, RY_SetWindowMode, RY_SetLookAtParam, RY_PaintShape,
 * RY_PaintClean) or valid arguments (RY_OpenRecFile, RY_SnapshotFromFile,
 * RY_SnapshotFromFile2, RY_OpenStreamRecord, RY_OpenCaptureSound2), and
 * RY_E_BAD_HANDLE for handles of kinds that cannot exist yet (record files,
 * stream records, sound captures). */

#endif /* RYDISPLAY_PLAYER_VEDAVIZOZUDEFS_H */
