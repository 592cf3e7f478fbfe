// What the wall plays in one tile: a stream file or a camera, handing out
// its access units at the stream's pace, and the state the tile shows.
#pragma once

#include <memory>
#include <string>

#include "StreamReader.h"

enum class WallState { Connecting, Playing, Stalled, Reconnecting, Ended };

// "connecting", "playing", "stalled", "reconnecting" or "ended".
const char *WallStateName(WallState state);

class WallSource {
public:
    virtual ~WallSource() = default;
    // Waits for the next access unit, at the stream's pace: 1 a frame, 0 the
    // input ended for good or Stop() was called.
    virtual int Next(StreamFrame &frame) = 0;
    // Makes Next() return 0 soon, from any thread.
    virtual void Stop() = 0;
    // The source's own view of its state; the tile's adds stalls by pictures.
    virtual WallState State() const = 0;
    // The stream's coder, size and rate, valid once Next() handed out a frame.
    virtual StreamInfo Info() const = 0;
    // Why the input ended, empty when it just came to its end.
    virtual std::string Problem() const { return {}; }
};

// A stream file at its own pace; with loop it starts again at its end.
// Null, with the reason in error, when the file cannot be read.
std::unique_ptr<WallSource> OpenFileSource(const std::string &path, bool loop, std::string &error);

struct CameraChoices {
    bool udp = false;    // RTP over UDP, else over the RTSP connection
    int retries = -1;    // reconnects after failures in a row; -1 for ever
    int stallMs = 3000;  // no packet for this long: the camera stalled
};

// A camera's rtsp:// or rtsps:// URL, its units as they arrive; it connects
// from its own threads at once. Null, with the reason in error, when this
// build plays no cameras.
std::unique_ptr<WallSource> OpenCameraSource(const std::string &url, const CameraChoices &choices,
                                             std::string &error);
