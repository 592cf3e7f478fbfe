/*
 * Copies a stream's frames into a record object until the stream ends, a read fails, the frame
 * limit is reached or the user interrupts. The stream's properties go into a CodecContext, which
 * then identifies the record object in the create, input and close calls. Once created, the object
 * is closed on each of these ways out, and the summary and exit status are worked out after that.
 */
#include "RecordOnly.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "FeedLoop.h"
#include "Interrupt.h"
#include "RYDisplay.h"
#include "StatusText.h"

int RunRecordOnly(const Options &options, StreamReader &reader) {
    const StreamInfo &info = reader.Info();
    CodecContext context{};
    context.objectType = RY_OBJECT_LIVE_STREAM;
    context.u.stream.videoCoder =
        info.codec == rycodec::Coding::H264 ? RY_CODER_H264 : RY_CODER_H265;
    context.u.stream.width = static_cast<uint16_t>(info.width);
    context.u.stream.height = static_cast<uint16_t>(info.height);
    context.u.stream.frameRate = static_cast<uint16_t>(info.frameRate);
    context.u.stream.audioCoder = static_cast<uint8_t>(info.audioCoder);  // with --sound
    RecordParams params{};
    // The + 1 takes the terminating zero along: "a.ts" copies 5 bytes.
    std::memcpy(params.words, options.recordPath.c_str(),
                std::min<size_t>(options.recordPath.size() + 1, 1024));
    if (RyCreateRecordObject(&context, &params) != 1) {
        std::fprintf(stderr,
                     "ryplay: RyCreateRecordObject failed for %s (a file already there, no such "
                     "folder, or not writable)\n",
                     options.recordPath.c_str());
        return kExitLibrary;
    }
    std::fprintf(stderr, "ryplay: recording %s: %s in %s, %dx%d, %d fps, into %s\n",
                 options.input.c_str(), info.codecName.c_str(), info.formatName.c_str(), info.width,
                 info.height, info.frameRate, options.recordPath.c_str());
    InstallInterruptHandler();
    StreamFrame frame;
    std::string error;
    long long fed = 0;
    long long refused = 0;
    int rc = 0;
    int32_t last = 0;
    // The limit is tested before reading, so no frame is fetched only to be thrown away. Next
    // gives 1 for a frame, 0 at the end and -1 on an error, which is reported after the close.
    while (!Interrupted() && (options.maxFrames == 0 || fed < options.maxFrames) &&
           (rc = reader.Next(frame, error)) > 0) {
        // The record object marks no key frame: the recorder finds them itself.
        FrameHeader header{};
        if (frame.audio) {
            header.frameKind = 1;  // MediaType 1: audio, of the descriptor's audio coder
        } else {
            // A key frame gives 4 and any other video frame 8, leaving the low two bits 0, where
            // audio has 1.
            header.frameKind = (frame.keyFrame ? 1u : 2u) << 2;
            header.coder = context.u.stream.videoCoder;
        }
        header.wordA = frame.timestampMs;
        // Points into frame's buffer, so frame must stay untouched until the retries below are
        // over.
        header.data = frame.data.data();
        header.dataLength = static_cast<int32_t>(frame.data.size());
        int32_t status = RyInputRecordData(&context, &header);
        // An interrupt ends the wait with the status still busy, and the frame then counts as
        // refused.
        while (status == RY_E_BUSY && !Interrupted()) {  // the disk is behind: nothing was taken
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            status = RyInputRecordData(&context, &header);
        }
        // Counts audio and refused frames too, so maxFrames limits everything read.
        ++fed;
        if (status != 0) {
            ++refused;
            last = status;
        }
    }
    const int32_t closed = RyCloseRecordObject(&context);
    if (rc < 0) {
        std::fprintf(stderr, "ryplay: %s: %s\n", options.input.c_str(), error.c_str());
    }
    std::fprintf(
        stderr, "ryplay: summary: frames fed %lld, frames refused %lld (last %s), record %s (%s)\n",
        fed, refused, ResultText(last).c_str(), closed == 0 ? "complete" : "failed",
        ResultText(closed).c_str());
    // An interrupt outranks a read error, and a read error outranks a failed close.
    if (Interrupted())
        return kExitInterrupted;
    if (rc < 0)
        return kExitBadFile;
    return closed == 0 ? kExitOk : kExitLibrary;
}
