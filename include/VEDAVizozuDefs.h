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

/* MediaInfo.MediaType values. Every value but 0 is taken for audio: played
 * while the port has sound open, else accepted (RY_OK) and dropped (sound
 * out and talk capture are documented with RY_SOUND_RATE in RYDisplay.h). */
#define RY_MEDIA_VIDEO 0
#define RY_MEDIA_AUDIO 1

/* MediaInfo of a frame: keyFrame 1 marks a frame the decoder can start
 * from; a frame whose first slice is an H.264 IDR or H.265 IRAP picture
 * (types 16 to 21) is one too, whatever keyFrame says; wordA is the host's
 * timestamp of the frame in milliseconds, handed
 * back unchanged with the decoded picture (RyFrameInfo.timestamp and the
 * sixth decode value). MediaInfo.frameRate of RY_OpenStream and
 * RY_SetStreamInfo is in frames per second; 0 or more than 240 means 25. */

/* Key frames and parameter sets: a port keeps the last parameter sets
 * (VPS, SPS, PPS) it received and puts them before a key frame that comes
 * without them, so that streams which send them once still start after a
 * reset, corruption or a mode change. A frame of parameter sets alone (no
 * slice) is kept that way and answered RY_OK. RY_InputData answers
 * RY_E_NEED_KEY_FRAME for a key frame whose parameter sets never came (and,
 * while the port waits for a key frame, for every other frame).
 *
 * Corrupt data (the decoder refuses a frame or puts out a damaged picture):
 * the decoder is flushed at once, RY_MSG_KEY_FRAME_NEEDED is sent and frames
 * are dropped up to the next key frame, unless one is already queued. Before
 * an IDR (or BLA) key frame the decoder gives out every picture it holds,
 * so that damage from the frames before it is not counted against it.
 *
 * Held pictures: while the port plays and its queue is empty, once no frame
 * was taken for two frame intervals (at least 100 ms, at most 250 ms) the
 * decoder is drained and every picture it held is presented (in modes 1
 * and 2 on the pace clock). The port keeps the frames since the last key
 * frame (since the one before for a key frame later pictures may reach past,
 * an H.265 CRA), at most 600 frames or 32 MB; the next frame that is not an
 * IDR decodes them again first, presenting none of their pictures, so no
 * key frame is needed. A picture that comes out of that frame or later ones
 * but belongs before the last picture presented (a B picture fed after the
 * pause) is not presented: RY_MSG_LATE_PICTURE is sent for each. A drain
 * happens only when the decoder holds a picture: in mode 0 a stream without
 * B-frames never waits for one. Past the kept-frame bounds a drained port
 * waits for the next key frame (RY_MSG_KEY_FRAME_NEEDED).
 *
 * Picture size (RY_PICTURE_MAX_SIDE, RY_PICTURE_MAX_PIXELS of RYDisplay.h,
 * on the coded size): every frame with parameter sets before its first
 * slice, and every key frame with the kept ones put before it, is read with
 * libavcodec's parser on the caller's thread before it is queued. One beyond the bound is
 * answered RY_E_PICTURE_TOO_LARGE, RY_MSG_PICTURE_TOO_LARGE is sent, its
 * parameter sets are not kept and the port waits for a key frame
 * (RY_E_NEED_KEY_FRAME for the frames up to it); nothing of it reaches a
 * decoder. Every decoder of the engine is opened with the bound as its
 * limit too (plus libavcodec's row alignment). When a key frame's picture
 * differs in coded size or sample format (chroma format, bit depth) from
 * the pictures the decoder was decoding, the decoder puts out every picture
 * it holds and is opened again before the key frame; any other frame that
 * brings such a change is taken as corrupt data (RY_MSG_KEY_FRAME_NEEDED). */

/* Ports: at most this many live streams and record files are open at once;
 * beyond that RY_OpenStream and RY_OpenRecFile answer RY_E_TOO_MANY and
 * write the reason with Tn_Write_Log. */
#define RY_MAX_PORTS 1024

/* Input queue of a port: a frame that would exceed either bound is refused
 * with RY_E_BUSY; a frame longer than RY_QUEUE_MAX_BYTES, or with no data,
 * with RY_E_BAD_ARGUMENT. While the port does not play (before RY_Play2, after
 * RY_Stop, while paused) the queue keeps the frames since the last key
 * frame, so that playing shows a picture at once. Once a backlog of more
 * than 4 MiB has been decoded, the engine hands the heap memory its copies
 * left back to the system (glibc's malloc_trim, at most once a second for
 * the whole process), so a wall that fell behind at its start does not
 * keep the backlog's memory. The first port opened fixes glibc's mmap and
 * trim thresholds at 1 MiB and 2 MiB unless the environment set them
 * (RYDisplay.h, Memory). */
#define RY_QUEUE_MAX_FRAMES 300
#define RY_QUEUE_MAX_BYTES (12 * 1024 * 1024)

/* Play modes (third argument of RY_Play2, with RY_DISPLAY_STRETCH of
 * RYDisplay.h added or not; any other value is refused with
 * RY_E_BAD_ARGUMENT).
 * 0 lowest latency: a picture is presented as soon as it is decoded; the
 *   decoder uses slice threads only (up to 4), so no picture waits for
 *   later frames, and decodes at most 1 picture ahead. An H.265 stream
 *   whose SPS carries extension flags (range extensions), or one the
 *   engine cannot read to its end, is decoded
 *   with one slice thread from then on: libavcodec's slice threads
 *   dereference state such streams never set up (a crash).
 *   The speed step is kept but has no effect.
 * 1 smooth: pictures are presented at the pace of their timestamps (below)
 *   times the speed factor; a backlog of more than RY_SMOOTH_BACKLOG frames
 *   is presented at once to catch up, down to no frame waiting behind the
 *   picture presented (then the pace holds again). The decoder uses 2 frame threads (one
 *   frame of extra delay: a picture comes out when the next frame goes in).
 * 2 buffered: as 1, but a backlog of up to RY_BUFFERED_BACKLOG frames is
 *   played out at the paced rate, the decoder uses one frame thread more
 *   than the cores the process may run on (its CPU affinity, as taskset
 *   leaves it; each thread past the first adds a frame of delay: 15 frames,
 *   600 ms at 25 fps, with 16 threads on 15 cores) and decodes up to 4
 *   pictures ahead (throughput over latency). File ports decode as mode 2.
 * The thread counts above are what a mode asks; the decoder thread budget
 * (below) decides what a port gets.
 * RY_Play2 also ends a pause. Changing the mode of a port that has decoded
 * reopens the decoder, which then waits for the next key frame (RY_InputData
 * answers RY_E_NEED_KEY_FRAME until one comes); RY_DISPLAY_STRETCH alone
 * changes only the window's view.
 *
 * Pace of modes 1 and 2: a picture is due one step after the one before it
 * was due. A picture's timestamp here is the earliest wordA of the frames
 * the decoder holds as it comes out, its own frame's among them: the same
 * as its own wordA for frames stamped in presentation order, and an even
 * pace for B-frames stamped in decoding order. The step is the difference
 * of the two pictures' timestamps
 * (wordA, ms; the difference taken modulo 2^32, so a wrap-around is a step
 * forward) when it is more than 0 and at most 1 s or four frame intervals,
 * whichever is longer; otherwise (timestamps missing, that is all 0, a
 * repeat, a step back or a jump) it is one interval of the frame rate
 * (MediaInfo.frameRate). The step is halved or doubled per speed step. The
 * first picture when play starts or resumes, and a single step, are due at
 * once, and no picture is due earlier than one step before now, so a stall
 * is not made up with a burst. Due times follow the timestamps exactly, so a
 * 29.97 fps stream declared as 30 does not drift. */
#define RY_PLAY_LOW_LATENCY 0
#define RY_PLAY_SMOOTH 1
#define RY_PLAY_BUFFERED 2
#define RY_SMOOTH_BACKLOG 4
#define RY_BUFFERED_BACKLOG 50

/* RY_Play2 with a window other than 0: the id of an X11 window on the
 * display named by DISPLAY. Each port draws through an X connection of its
 * own, with shared memory (MIT-SHM) images where the server offers them.
 * Pictures (or their RY_ShowRect part) are scaled to the window's current
 * size and follow its resizes, keeping their shape (pixel aspect ratio as
 * the stream signals it): the largest such rectangle, centred, black bars
 * beside or above and below. A mode with RY_DISPLAY_STRETCH fills the whole
 * window instead. Fisheye layouts are placed as RY_SetWindowMode says in
 * RYDisplay.h. Exposures redraw the last picture. RY_E_NO_DISPLAY when
 * no display can be reached or the window does not exist, checked on every
 * call (also for the window already played into): the port then keeps its
 * previous output, and plays on headless once that window or its server is
 * gone;
 * RY_E_NOT_SUPPORTED when the window's visual is not 24 or 32-bit TrueColor
 * with 32-bit pixels holding red, green and blue at bits 16, 8 and 0.
 * On Windows the window is an HWND (its low 32 bits, sign-extended, name
 * it); each port draws its client area from its own thread with GDI, at the
 * client area's size, and redraws on a new size, on the window shown again
 * and while a part of it waits for WM_PAINT; RY_E_NO_DISPLAY when there is
 * no such window, and the port plays on headless once it is destroyed. */

/* RY_SetSpeed: steps -4 to 4; the presentation rate is multiplied by
 * 2^step (-4 is 1/16, 0 normal, 4 is 16 times). Others: RY_E_BAD_ARGUMENT.
 * RY_Pause: 1 pauses, 0 resumes; others: RY_E_BAD_ARGUMENT. */
#define RY_SPEED_MIN (-4)
#define RY_SPEED_MAX 4

/* Decoder thread budget: all ports share one budget of decoder threads, one
 * more than the cores the process may run on (its CPU affinity), or
 * RY_DECODER_THREADS from the environment when the engine is loaded (a
 * whole number; 0 turns the budget off and every port gets what its mode
 * asks). A port counts while it plays (from RY_Play2 to
 * RY_Stop or its close). While the asks of the playing ports add up to no
 * more than the budget, each gets its ask; beyond it the budget is shared
 * out evenly (a port that asks less than an even share keeps its ask), never
 * below one thread per port, so a wall of many ports decodes with one
 * thread each. A port opens its decoder with its share when its first
 * frame comes (a playing port without frames holds no decoder); when the shares
 * change (ports start or stop playing) a port whose share changed reopens
 * its decoder with the new count right before its next closed key frame
 * (H.264 IDR, H.265 IDR or BLA; a stream of open key frames only keeps its
 * count). The pictures the old decoder still holds are put out first, and
 * nothing after a closed key frame looks back, so no picture is lost, shown
 * twice or waits for another key frame; the reopen costs a decoder open
 * (about a millisecond, and the new decoder's thread starts) and, with
 * frame threads, the new decoder's delay builds up again over the first
 * frames after the key frame. */

/* Threads: each port has a decoder thread and a presenter thread; every
 * callback of a port runs on its presenter thread. The two start with the
 * port's first RY_Play (or its first message): a port opened and not yet
 * played has no thread; frames fed before then wait in its queue (from its
 * last key frame on). A play whose threads cannot be started answers
 * RY_E_NO_MEMORY. Every call may be made
 * from any thread, also from inside any callback of the engine, on the same
 * port or another.
 *
 * Closing (RY_CloseStream, and every close call of the engine's other
 * handles): the handle is dead at once (later calls answer RY_E_BAD_HANDLE)
 * and no callback of it starts after the close returned. When the close
 * returns, no callback of it is running either, except one on the calling
 * thread (a close from inside the handle's own callback) and one whose
 * thread is itself inside a close call (it runs the host's code and may be
 * waiting for the caller: two ports closing each other from their callbacks
 * both return). A caller that frees what its callbacks use must therefore
 * count the callbacks still running, as libRYDisplay.so does. Made on a
 * host's thread, the close also waits for the handle's threads; made on an
 * engine thread it leaves that wait to the engine's reaper thread, which
 * starts with the first such close.
 *
 * How engine objects follow this (engine/base/BridgeGate.h,
 * engine/port/Reaper.h): the thread that calls an object's bridges passes a
 * BridgeGate around each single bridge call; the close takes the handle
 * out of its table, shuts the object (its threads told to end, then
 * BridgeGate::close()) and hands the join and the free to
 * Reaper::finishClose(). A table of handles of
 * another kind calls Reaper::instance() before it makes itself, so that the
 * reaper outlives it. Engine threads are EngineThread, so that a close on
 * one of them is known.
 *
 * Messages reach RyPlayerMessageBridge as (port handle, code, third value);
 * the codes and their third values are in RYDisplay.h. */

/* Decode callback (RyPlayerDecodeBridge), once per decoded picture in
 * presentation order, on the port's presenter thread, while the port plays:
 *   1. address of an RyPicture (below): the decoded picture as it is, planes
 *      and strides of the decoder's own buffers, not copied; valid until the
 *      callback returns;
 *   2. the bytes its planes cover (the sum of stride times rows);
 *   3. width; 4. height (pixels);
 *   5. picture number, 1 for the first picture decoded since open;
 *   6. timestamp: the wordA (ms) of the frame that carried the picture;
 *   7. address of an RyFrameInfo record (below), valid until the callback
 *      returns;
 *   8. the user value.
 * Nothing is converted or copied for it: a host that keeps pixels copies them
 * during the call. */

/* RyPicture.format: the layouts the H.264 and H.265 decoders put out. The
 * 10-bit formats hold one sample in each 16-bit little-endian word, in its
 * low 10 bits. RY_PICTURE_OTHER: a layout not listed; planes as decoded. */
#define RY_PICTURE_OTHER 0
#define RY_PICTURE_YUV420P 1   /* Y, U, V planes; U and V half width, half height */
#define RY_PICTURE_YUV422P 2   /* U and V half width, full height */
#define RY_PICTURE_YUV444P 3   /* U and V full size */
#define RY_PICTURE_GRAY 4      /* Y only */
#define RY_PICTURE_YUV420P10 5
#define RY_PICTURE_YUV422P10 6
#define RY_PICTURE_YUV444P10 7

/* RyPicture.colorSpace: the matrix the stream signals, or where it signals
 * none, BT.709 from 720 lines up and BT.601 below. */
#define RY_COLOR_BT601 1
#define RY_COLOR_BT709 2
#define RY_COLOR_BT2020 3
#define RY_COLOR_SMPTE240M 4

/* RyPicture.colorRange. */
#define RY_RANGE_LIMITED 0     /* Y 16 to 235, U and V 16 to 240 (times 4 at 10 bits) */
#define RY_RANGE_FULL 1

typedef struct RyPicturePlane {
    const uint8_t *data;    /*  0: first row */
    int32_t stride;         /*  8: bytes from one row to the next (on 32 bits: at 4) */
    int32_t width;          /* 12: samples in a row */
    int32_t rows;           /* 16 */
} RyPicturePlane;

typedef struct RyPicture {
    int32_t format;         /*  0: RY_PICTURE_... */
    int32_t width;          /*  4: pixels */
    int32_t height;         /*  8: rows */
    int32_t colorSpace;     /* 12: RY_COLOR_... */
    int32_t colorRange;     /* 16: RY_RANGE_... */
    int32_t planeCount;     /* 20: planes in use, 1 to 4 */
    RyPicturePlane planes[4];
} RyPicture;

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
 * size; with a window it is the window's size, the picture at pictureLeft,
 * pictureTop, pictureWidth x pictureHeight and black around it (the whole
 * surface when stretched). Offsets after pixels are those of a 64-bit
 * build; a 32-bit build has them 4 bytes lower. */
typedef struct RyDrawPicture {
    int32_t width;          /*  0: pixels */
    int32_t height;         /*  4: rows */
    int32_t stride;         /*  8: bytes from one row to the next */
    int32_t format;         /* 12: RY_PIXELS_BGRX */
    uint8_t *pixels;        /* 16: first row, top to bottom */
    int32_t pictureLeft;    /* 24: where the picture lies on the surface, in pixels */
    int32_t pictureTop;     /* 28 */
    int32_t pictureWidth;   /* 32 */
    int32_t pictureHeight;  /* 36 */
} RyDrawPicture;

RY_STATIC_ASSERT(offsetof(RyDrawPicture, pixels) == 16, "draw pixels");
RY_STATIC_ASSERT(offsetof(RyDrawPicture, pictureLeft) == 16 + RY_POINTER_BYTES, "pictureLeft");
RY_STATIC_ASSERT(offsetof(RyDrawPicture, pictureHeight) == 28 + RY_POINTER_BYTES,
                 "pictureHeight");

/* 32-bit pixels B, G, R, X in memory order (little-endian 0x00RRGGBB). */
#define RY_PIXELS_BGRX 1

/* RY_ShowRect: null or four zero words show the whole picture; otherwise
 * four int32 words left, top, right, bottom in picture pixels, right and
 * bottom exclusive. The part is shown as a picture of its own: in its own
 * shape in a window unless stretched. A rectangle with left < 0, top < 0,
 * right <= left or bottom <= top is refused with RY_E_BAD_ARGUMENT and the
 * previous one stays. A rectangle that reaches past the picture is clipped
 * to it when applied; one wholly outside the picture shows the whole
 * picture. */

/* RY_GetPictureSize: width through the first pointer, height through the
 * second, of the last decoded picture; RY_E_NO_PICTURE before the first. */

/* RY_Snapshot(port, value, 0): value is the address of a zero-terminated
 * path; the last decoded picture is written as JPEG (.jpg, .jpeg), PNG
 * (.png) or BMP (.bmp) by the extension, through a temporary file renamed
 * over the path. RY_E_NO_PICTURE, RY_E_IMAGE_FORMAT, RY_E_BAD_ARGUMENT for a
 * null value, RY_E_IO when the file cannot be made or written whole (no
 * descriptor left, a full disk): then the path keeps what it held and no
 * temporary file is left. In a fisheye layout set with
 * RY_FISHEYE_SNAPSHOT_VIEW the dewarped picture is written instead. */

/* Fisheye views (RY_SetWindowMode, RY_SetLookAtParam) and shapes
 * (RY_PaintShape, RY_PaintClean): values, statuses and rules in RYDisplay.h.
 * With either, the draw callback's surface holds the dewarped picture and
 * the shapes. A picture of 640 x 360 or more is dewarped by the port's
 * presenter thread with up to three short-lived helper threads, which call
 * no callback. */

/* Recording (the RecordParams words, containers, audio table, messages and
 * statuses are in RYDisplay.h).
 * RY_StartRecord(port, recordParams, word257): records what the port's input
 *   queue takes from then on, starting with the frames since the last key
 *   frame (up to RY_QUEUE_MAX_BYTES of them), and the port's audio frames.
 *   word257 is used, not word 257 of the block; the block is copied. The
 *   port's key-frame marks (MediaInfo.keyFrame) are what the record starts
 *   from. Answers RY_OK and sends RY_MSG_RECORD_STARTED, or a recording
 *   status and creates no file. A port records one file at a time.
 * RY_StopRecord(port): returns once the file is complete under its name:
 *   RY_OK, the status of the write error that ended it (RY_E_RECORD_DISK_FULL,
 *   RY_E_RECORD_WRITE), RY_E_BUSY when the disk did not keep up,
 *   RY_E_RECORD_EMPTY (no key frame came: the file was removed; so is the
 *   file of a record that failed before any frame reached it), or
 *   RY_E_RECORD_NOT_RUNNING. From inside a callback of the engine it returns
 *   at once with the status so far and the file is finished in the
 *   background; RY_MSG_RECORD_FINISHED tells when it is complete.
 *   RY_CloseStream of a recording port finishes its record the same way as
 *   RY_StopRecord, without a message (a coder change, on which the display
 *   library reopens its stream, ends the record so). Record-file ports do not
 *   record: RY_StartRecord on one answers RY_E_NOT_SUPPORTED.
 * RY_OpenStreamRecord(recordParams, info, handle): a record fed with
 *   RY_InputRecordData, without a port; info gives the video coder (0: the
 *   first key frame's), the audio coder and the frame rate. Creates the file
 *   (statuses as RY_StartRecord; RY_E_UNSUPPORTED_CODER for a coder other
 *   than 0, 96 and 150). The handle is of a kind of its own: port calls
 *   refuse it, and the record calls refuse port handles, with
 *   RY_E_BAD_HANDLE.
 * RY_InputRecordData(handle, data, length, info): copies the frame and
 *   queues it, never waiting for the disk. info.keyFrame is not read: key
 *   frames (H.264 IDR or recovery point, H.265 IRAP) are found in the data.
 *   RY_OK; RY_E_RECORD_NO_KEY_FRAME for video before the first key frame
 *   with parameter sets (dropped; audio before it is taken and dropped with
 *   RY_OK); RY_E_RECORD_CODER for video of another coder (info.videoCoder 0
 *   is the record's); RY_E_BAD_ARGUMENT for no data, or video that does not
 *   start with an Annex B start code; RY_E_BUSY when the record's buffer is
 *   full (nothing taken: feed the frame again); after a write error, that
 *   error's status.
 * RY_CloseStreamRecord(handle): writes what is queued, ends the file and
 *   answers as RY_StopRecord does; from inside a callback of the engine it
 *   returns at once and finishes the file in the background. */

/* Record files. RY_OpenRecFile(path, &port) opens MPEG-TS, Matroska, MP4
 * and MOV (fragmented ones too, also when cut short: what was written whole
 * plays) and raw H.264 or H.265 Annex B files, with or without audio. It
 * reads the file's headers at once and answers RY_E_FILE_NOT_FOUND (no such
 * path), RY_E_IO (cannot be read), RY_E_FILE_NOT_MEDIA (empty, a text file,
 * cut short before its headers, not media) or RY_E_FILE_NO_VIDEO (no H.264
 * or H.265 video stream) or RY_E_PICTURE_TOO_LARGE (its first pictures are
 * beyond the picture size bound), each with a Tn_Write_Log line naming the
 * path and the reason; the handle is its own kind, closed with RY_CloseRecFile, and
 * at most RY_MAX_PORTS streams and files are open at once. RY_InputData,
 * RY_SetStreamInfo and RY_CloseStream answer RY_E_BAD_HANDLE for it.
 *
 * A file port reads the file on a third thread of its own, in front of the
 * same decoder and presenter as a live port, and takes every call of a live port
 * (callbacks, RY_Pause, RY_SetSpeed, RY_OneByOne, RY_ShowRect, RY_Refresh,
 * RY_GetPictureSize, RY_Snapshot) with these differences:
 * - RY_Play2 refuses a mode outside 0 to 2 but is otherwise not changed by
 *   it: a file is always decoded with libavcodec's default frame threads and
 *   paced by its own timestamps times 2^speed, whatever the mode. The first
 *   RY_Play2, and the first after RY_Stop, read the file from the beginning;
 *   to play a file again after its end, RY_Stop, then RY_Play2.
 * - RY_Stop stops and forgets the position (the last picture stays for
 *   RY_GetPictureSize, RY_Refresh and RY_Snapshot).
 * - RY_ResetVideoBuffer drops what is read ahead and decoded; playing goes on
 *   from the next key frame of the file (a raw file's pictures are numbered
 *   on from the last one presented: the ones dropped are not counted).
 * - Timestamps: the sixth decode value and RyFrameInfo.timestamp of a file's
 *   picture are milliseconds from the start of the file (its first picture
 *   0); a raw Annex B file has no timestamps, so its picture n (from 0, in
 *   presentation order) is n * 1000 / frame rate, the rate of the stream's
 *   timing information rounded to whole pictures per second (25 when none).
 * - When the output falls behind (speed 16/1 into a window, say), a picture
 *   later than 25 ms is presented without being shown: the decode callback
 *   still gets it, the draw callback and the window do not; a late picture
 *   is shown again once 100 ms have passed since the last showing ended.
 *   Decoding never skips a picture. A stall does not make a burst: the pace
 *   never runs more than 200 ms behind the clock.
 * - A key frame read later whose pictures are beyond the picture size bound
 *   is skipped with the frames after it, up to the next key frame within
 *   it; RY_MSG_PICTURE_TOO_LARGE is sent for it.
 * - At the end of the file the last picture stays shown and the message
 *   RY_MSG_FILE_END is sent once, after the last decode callback; positions
 *   stop. Nothing waits busily meanwhile, nor at speed 1/16 or paused.
 * - Sound: the file's first audio stream of a coder of the audio coder
 *   table (G.711 mu-law or A-law, G.726 at 32 kbit/s, PCM s16le, each 8 kHz
 *   mono; AAC, whose packets get their ADTS header from libavformat's ADTS
 *   muxer) plays through RY_OpenSound / RY_CloseSound as a live port's does,
 *   lip-synced from the file's timestamps: each packet goes to the port's
 *   jitter buffer when the file's clock (the last presented picture and when
 *   it was due) stands RY_SOUND_START_MS + RY_SOUND_PERIOD_MS / 2 before it,
 *   so that it plays with the picture of its timestamp; when the device runs
 *   slower than the clock and the sound queued is 20 ms beyond where the
 *   clock says, the excess is dropped with a crossfade. After a start, a
 *   pause or a buffer reset the sound resumes with the first packet due
 *   (packets more than 100 ms late are skipped; a late start is taken back
 *   by that drop once the sound plays). Sound plays only at 1/1,
 *   playing, not paused; at other speeds the packets pass unheard. Other
 *   audio streams, and the audio of a raw file, are dropped.
 * There is no seeking and no duration query: a file plays from its
 * beginning. With the environment variable RY_FILE_UNPACED_ENV set (to
 * anything but 0) when a file is opened, its port presents each picture as
 * soon as it is decoded: for benchmarks.
 *
 * RY_SnapshotFromFile(source, image, offset, width, height) and
 * RY_SnapshotFromFile2(source, coder, image, offset, width, height) open the
 * file themselves, decode up to the picture and write it (see "Record file
 * play and snapshot words" in RYDisplay.h for the words); they use no port
 * and may be called on any thread at any time. Statuses: those of
 * RY_OpenRecFile for the source, RY_E_FILE_CODER, RY_E_FILE_OFFSET,
 * RY_E_NO_PICTURE (nothing in the file decodes), RY_E_PICTURE_TOO_LARGE
 * (nothing decoded and key frames beyond the picture size bound skipped;
 * none is decoded), those of RY_Snapshot for
 * the image; nothing is left at the image path on a failure. */
#define RY_FILE_UNPACED_ENV "RY_FILE_UNPACED" /* unpaced record files, see above */

/* RY_E_NOT_SUPPORTED: every call of the engine is built; it answers only
 * RY_StartRecord on a record-file port, whose frames pass no input, and a
 * window whose visual is not 32-bit TrueColor. */

#endif /* RYDISPLAY_PLAYER_VEDAVIZOZUDEFS_H */
