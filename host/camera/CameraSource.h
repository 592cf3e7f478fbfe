// A camera's live stream over RTSP as what a camera client feeds: one Annex B
// access unit per picture and one audio packet at a time, with the camera's
// timestamps, and the connection's state as it changes. The source connects,
// notices failures and stalls, and reconnects with back-off on threads of its
// own; the host takes its events one at a time from any one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/AnnexB.h"

namespace camera {

using Clock = std::chrono::steady_clock;

enum class Transport { Tcp, Udp };

struct CameraSettings {
    std::string url;       // rtsp:// or rtsps://; user:pass in it is taken and never printed
    std::string user;      // overrides the URL's user when not empty
    std::string password;  // overrides the URL's password when not empty
    Transport transport = Transport::Tcp;
    int stallMs = 3000;       // no packet for this long while playing (connecting: for this
                              // long and at least 5 s): the stream stalled
    int retries = 3;          // reconnects after failures in a row before giving up; -1: forever
    int backoffMs = 500;      // the first wait before a reconnect, doubling ...
    int backoffMaxMs = 8000;  // ... up to this
    int jitterMs = -1;        // the receiver's reorder wait; -1: 0 on TCP, 20 on UDP
};

enum class CameraState {
    Connecting,    // the first connection is being made
    Playing,       // pictures come (after a connect or reconnect: from a key frame)
    Stalled,       // no packet came for stallMs; the connection is dropped
    Reconnecting,  // waiting out the back-off, then connecting again
    Failed,        // retries used up: no more events follow
};

// Why a connection ended, for the host's line and exit status.
enum class CameraFailure {
    None,
    Refused,       // nothing listens there, or the host is unreachable
    NotFound,      // the server has no such path (404)
    Unauthorized,  // credentials missing or refused (401)
    Stalled,       // no packet for stallMs
    Closed,        // the server ended the stream or went away
    Unsupported,   // no H.264 or H.265 video in the stream
    Other,
};

// What the stream carries, known at a connection's first key frame.
struct CameraStreamInfo {
    rycodec::Coding codec = rycodec::Coding::H264;
    int width = 0;  // from the parameter sets; 0 when they did not tell
    int height = 0;
    int frameRate = 25;     // from the parameter sets' timing, else 25
    int audioCoder = 0;     // the library's audio coder number, 0 without sound
    std::string audioName;  // the stream's audio encoding ("PCMU", "MPEG4-GENERIC", ...)
};

struct CameraUnit {
    std::vector<uint8_t> data;  // video: one access unit, Annex B; audio: one packet as
                                // the library takes it (AAC with its ADTS header, PCM
                                // little-endian)
    bool audio = false;
    bool keyFrame = false;
    uint32_t timestampMs = 0;   // RTP time in ms since the connection's first picture;
                                // audio on the same scale
    Clock::time_point arrival;  // when the unit's last packet arrived
};

struct CameraEvent {
    enum Kind { kState, kUnit } kind = kState;
    // kState: the new state; failure and text (one line in words, URL
    // credentials masked) say why a connection ended. With Playing, info
    // describes the connection's stream and connection counts connections
    // (1 for the first); each one begins with a key frame.
    CameraState state = CameraState::Connecting;
    CameraFailure failure = CameraFailure::None;
    std::string text;
    CameraStreamInfo info;
    uint64_t connection = 0;
    // Reconnecting: which retry comes next (from 1) and after how long;
    // Failed: the retries made. retries is the limit (-1: none). Playing
    // after a reconnect: how long the pictures stopped, from the last unit
    // of the connection that played.
    int retry = 0;
    int retries = 0;
    int retryInMs = 0;
    int outageMs = 0;
    // kUnit: the unit, of the connection named by the last Playing.
    CameraUnit unit;
};

class CameraSource {
public:
    virtual ~CameraSource() = default;  // stops first
    // Begins connecting; events come from then on.
    virtual void Start() = 0;
    // The next event, waiting up to timeout; false when none came. A host
    // more than 300 units behind loses them up to the next key frame.
    virtual bool Next(CameraEvent &event, std::chrono::milliseconds timeout) = 0;
    // Drops the connection and ends the source's threads; no more events.
    virtual void Stop() = 0;
};

// A source for settings.url, or null with a one-line reason in error (not
// an RTSP URL, no RTSP client in this build).
std::unique_ptr<CameraSource> CreateCameraSource(const CameraSettings &settings,
                                                 std::string &error);

// Whether text is an rtsp:// or rtsps:// URL.
bool IsCameraUrl(const std::string &text);

// The URL with any user:password replaced by "***@", for every line printed
// (UrlText's MaskedUrl).
std::string MaskedUrl(const std::string &url);

// Name of a state or failure, for lines.
const char *StateName(CameraState state);
const char *FailureText(CameraFailure failure);

}  // namespace camera
