// JitterBuffer.h - one port's sound between its arrival and the device, in
// device frames (interleaved signed 16-bit). Not locked: its owner holds a
// lock around every call. The policy is documented with RY_SOUND_START_MS
// in RYDisplay.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace viz {

class JitterBuffer {
public:
    struct Limits {
        size_t startFrames;   // wait this long after the first frame after a silence
        size_t highFrames;    // held above this for a whole window: drop the excess
        size_t windowFrames;  // the length of that window
        size_t maxFrames;     // never more than this (the oldest go first)
        size_t fadeFrames;    // fades and crossfades
    };

    JitterBuffer(const Limits &limits, int channels);

    // Appends frames; `fadeIn` starts them from silence.
    void push(const int16_t *samples, size_t frames, bool fadeIn = false);
    // A gap in the sound: what is queued fades out, silence follows, and the
    // next push fades in.
    void pushGap(size_t frames);

    // Fills `frames` device frames (silence where there is no sound).
    void pull(int16_t *out, size_t frames);

    // Keeps only a short faded tail of what is queued; the next push fades in.
    void clear();

    // While playing, drops what is queued beyond `keepFrames` (the oldest
    // go, with a crossfade): a caller that knows where the sound should be.
    void trim(size_t keepFrames);

    size_t buffered() const { return size_; }
    bool playing() const { return playing_; }
    uint64_t drops() const { return drops_; }  // drift drops so far
    uint64_t dryRuns() const { return dryRuns_; }

private:
    int16_t *at(size_t index) { return &ring_[((read_ + index) % capacity_) * channels_]; }
    void discard(size_t frames);
    void fadeRange(size_t from, size_t frames, bool in);
    void dropExcess(size_t frames);

    Limits limits_;
    int channels_;
    size_t capacity_;
    std::vector<int16_t> ring_;
    size_t read_ = 0;
    size_t size_ = 0;
    bool playing_ = false;
    size_t waited_ = 0;  // frames pulled since sound came after a silence
    size_t windowPulled_ = 0;
    size_t windowLow_ = SIZE_MAX;
    bool fadeInNext_ = false;
    uint64_t drops_ = 0;
    uint64_t dryRuns_ = 0;
};

}  // namespace viz
