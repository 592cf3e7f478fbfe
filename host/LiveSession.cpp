/*
 * Wraps one live stream of the library: Open describes it and registers the callbacks, Start
 * plays, Input hands over frames, and Stop and Close undo the first two. The same context_ goes
 * into each library call. The callbacks get the session back through their user value and report
 * through atomic counters and the optional watcher.
 */
#include "LiveSession.h"

#include <algorithm>
#include <cstring>

// Play is stopped before the object is closed; both calls do nothing if already done.
LiveSession::~LiveSession() {
    Stop();
    Close();
}

int32_t LiveSession::Open(const StreamInfo &info) {
    info_ = info;
    std::memset(&context_, 0, sizeof context_);
    context_.objectType = RY_OBJECT_LIVE_STREAM;
    StreamDescriptor &stream = context_.u.stream;
    stream.MediaType = 0;
    stream.videoCoder = info.codec == rycodec::Coding::H264 ? RY_CODER_H264 : RY_CODER_H265;
    stream.width = static_cast<uint16_t>(info.width);
    stream.height = static_cast<uint16_t>(info.height);
    stream.frameRate = static_cast<uint16_t>(info.frameRate);
    stream.audioCoder = static_cast<uint8_t>(info.audioCoder);
    // Success is 1, and the same value is returned to the caller. On any other result open_ stays
    // false, so Close has nothing to do.
    const int32_t rc = RyOpenCodecObject(&context_);
    if (rc != 1)
        return rc;
    open_ = true;
    RySetPlayerMessageCallback(&context_, &LiveSession::OnMessage,
                               reinterpret_cast<intptr_t>(this));
    RySetPlayerPositionCallback(&context_, &LiveSession::OnPosition,
                                reinterpret_cast<intptr_t>(this));
    // The watcher must be set before Open, since it is asked here and not again; without a wish
    // for pixels no draw callback is registered.
    if (watcher_ && watcher_->WantsPixels())
        RySetVideoDrawCallback(&context_, &LiveSession::OnDraw, reinterpret_cast<intptr_t>(this));
    return rc;
}

int32_t LiveSession::Start(uint32_t window, int displayMode) {
    RySetDisplayMode(&context_, displayMode);
    PlayRecord record{};
    record.window = window;
    const int32_t rc = RyStartPlay(&context_, &record);
    // Any status that is not negative counts as playing, and Stop acts on just that.
    playing_ = rc >= 0;
    return rc;
}

int32_t LiveSession::OpenSound() { return RyOpenSound(&context_); }

// Wraps the frame in a header that points into frame.data without copying, so the frame must stay
// alive and unchanged during the call.
int32_t LiveSession::Input(const StreamFrame &frame) {
    FrameHeader header{};
    if (frame.audio) {
        header.frameKind = 1;  // MediaType 1: audio, of the stream's audio coder
        header.wordA = frame.timestampMs;
        header.data = frame.data.data();
        header.dataLength = static_cast<int32_t>(frame.data.size());
        return RyInputData(&context_, &header);
    }
    // The frame type sits above the two lowest bits, which hold the media type: a key frame gives
    // 4, another video frame 8, and audio above plain 1.
    header.frameKind = (frame.keyFrame ? 1u : 2u) << 2;  // video; frame type 1 key, 2 other
    // Coder, size and rate come from the descriptor filled in Open, so the video frames agree with
    // what the stream was opened as.
    header.coder = context_.u.stream.videoCoder;
    header.wordA = frame.timestampMs;
    header.width = context_.u.stream.width;
    header.height = context_.u.stream.height;
    header.frameRate = context_.u.stream.frameRate;
    header.data = frame.data.data();
    header.dataLength = static_cast<int32_t>(frame.data.size());
    return RyInputData(&context_, &header);
}

int32_t LiveSession::Control(int32_t command, const std::string &speed) {
    PlayerCtrlCommand record{};
    record.command = command;
    std::strncpy(record.speed, speed.c_str(), sizeof record.speed - 1);
    return RyPlayerCtrl(&context_, &record);
}

int32_t LiveSession::Snapshot(const std::string &path) {
    return RySnapshot(&context_, reinterpret_cast<intptr_t>(path.c_str()), 0);
}

int32_t LiveSession::StartRecord(const std::string &path) {
    RecordParams params{};
    std::memcpy(params.words, path.c_str(), std::min<size_t>(path.size() + 1, 1024));
    const int32_t rc = RyStartRecord(&context_, &params);
    // Unlike Start, only 0 counts as success here; StopRecord does nothing after a failed start.
    recording_ = rc == 0;
    return rc;
}

void LiveSession::StopRecord() {
    if (!recording_)
        return;
    recording_ = false;
    RyStopRecord(&context_);
}

// Codes 270 to 279 map to slots 0 to 9, so 273 reads slot 3; a code outside gives 0 and never
// reaches the array.
uint64_t LiveSession::RecordMessages(int32_t code) const {
    if (code < 270 || code > 279)
        return 0;
    return recordMessages_[code - 270].load(std::memory_order_relaxed);
}

void LiveSession::Stop() {
    if (!playing_)
        return;
    // Lowered before the call, so a second Stop, such as the destructor's, does not stop the play
    // again.
    playing_ = false;
    RyStopPlay(&context_, 0);
}

void LiveSession::Close() {
    if (!open_)
        return;
    open_ = false;
    RyCloseCodecObject(&context_);
}

// Same scheme for codes 25 to 28, in slots 0 to 3.
uint64_t LiveSession::Messages(int32_t code) const {
    if (code < 25 || code > 28)
        return 0;
    return messages_[code - 25].load(std::memory_order_relaxed);
}

// Codes outside both ranges are ignored. Relaxed order is enough, as the counters are plain
// tallies that guard no other data.
void LiveSession::OnMessage(int32_t code, const void *, intptr_t user) {
    auto *self = reinterpret_cast<LiveSession *>(user);
    if (self && code >= 25 && code <= 28)
        self->messages_[code - 25].fetch_add(1, std::memory_order_relaxed);
    if (self && code >= 270 && code <= 279)
        self->recordMessages_[code - 270].fetch_add(1, std::memory_order_relaxed);
}

void LiveSession::OnPosition(const void *positionFrame, intptr_t user) {
    auto *self = reinterpret_cast<LiveSession *>(user);
    if (!self || !positionFrame)
        return;
    if (self->watcher_) {
        PositionFrame frame;
        std::memcpy(&frame, positionFrame, sizeof frame);
        self->watcher_->Shown(frame.position);
    }
    // Raised after the watcher was told, with release order, so a thread that acquires the new
    // count also sees what the watcher did for this picture.
    self->shown_.fetch_add(1, std::memory_order_acq_rel);
}

void LiveSession::OnDraw(intptr_t drawValue, intptr_t user) {
    auto *self = reinterpret_cast<LiveSession *>(user);
    if (self && self->watcher_ && drawValue != 0)
        self->watcher_->Drawn(reinterpret_cast<const void *>(drawValue));
}
