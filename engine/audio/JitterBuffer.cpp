/*
 * Evens out irregular arrival of sound with a ring of frames that push() fills and pull() empties.
 * It alternates between waiting, when pull() gives silence, and playing, which lasts until the
 * queue runs dry. Cuts and joins are faded or crossfaded to avoid steps, and fadeInNext_ carries a
 * pending fade-in over to the next push. Indexes given to at() count from the read position.
 */
#include "engine/audio/JitterBuffer.h"

#include <algorithm>
#include <cstring>

namespace viz {

// limits.maxFrames must be above zero, since positions are taken modulo the capacity.
JitterBuffer::JitterBuffer(const Limits &limits, int channels)
    : limits_(limits),
      channels_(channels),
      capacity_(limits.maxFrames),
      ring_(limits.maxFrames * static_cast<size_t>(channels)) {}

void JitterBuffer::discard(size_t frames) {
    frames = std::min(frames, size_);
    read_ = (read_ + frames) % capacity_;
    size_ -= frames;
}

void JitterBuffer::fadeRange(size_t from, size_t frames, bool in) {
    for (size_t i = 0; i < frames; ++i) {
        // Over 4 frames the gain goes 0, 1/4, 2/4, 3/4 when fading in and 3/4, 2/4, 1/4, 0 when
        // fading out. With no frames the loop does not run, so nothing is divided by zero.
        const int32_t gain = static_cast<int32_t>(in ? i : frames - 1 - i);
        int16_t *frame = at(from + i);
        for (int c = 0; c < channels_; ++c) {
            frame[c] = static_cast<int16_t>(frame[c] * gain / static_cast<int32_t>(frames));
        }
    }
}

void JitterBuffer::push(const int16_t *samples, size_t frames, bool fadeIn) {
    // A push larger than the ring keeps only its newest frames.
    if (frames > capacity_) {
        samples += (frames - capacity_) * static_cast<size_t>(channels_);
        frames = capacity_;
    }
    if (size_ + frames > capacity_) {
        discard(size_ + frames - capacity_);  // bounded: the oldest sound goes
    }
    // Taken after the discard, which changes size_, so that the fade starts at the first new
    // frame.
    const size_t first = size_;
    for (size_t i = 0; i < frames; ++i) {
        std::memcpy(at(size_ + i), samples + i * static_cast<size_t>(channels_),
                    sizeof(int16_t) * static_cast<size_t>(channels_));
    }
    size_ += frames;
    if (fadeIn || fadeInNext_) {
        fadeInNext_ = false;
        fadeRange(first, std::min(frames, limits_.fadeFrames), true);
    }
}

void JitterBuffer::pushGap(size_t frames) {
    const size_t tail = std::min(size_, limits_.fadeFrames);
    fadeRange(size_ - tail, tail, false);
    const std::vector<int16_t> silence(frames * static_cast<size_t>(channels_), 0);
    push(silence.data(), frames);
    // Set after the silence is pushed, because that push would use up the flag itself.
    fadeInNext_ = true;
}

void JitterBuffer::dropExcess(size_t frames) {
    // Crossfade from the sound at the read position to the sound `frames`
    // later, then continue from there.
    const size_t fade = std::min(limits_.fadeFrames, size_ - frames);
    for (size_t i = 0; i < fade; ++i) {
        const int16_t *old = at(i);
        int16_t *next = at(frames + i);
        for (int c = 0; c < channels_; ++c) {
            const int32_t mixed =
                (old[c] * static_cast<int32_t>(fade - i) + next[c] * static_cast<int32_t>(i)) /
                static_cast<int32_t>(fade);
            next[c] = static_cast<int16_t>(mixed);
        }
    }
    discard(frames);
    ++drops_;
}

void JitterBuffer::trim(size_t keepFrames) {
    // The margin makes the drop longer than the crossfade, so the two stretches being mixed do not
    // overlap.
    if (playing_ && size_ > keepFrames + limits_.fadeFrames) {
        dropExcess(size_ - keepFrames);
    }
}

void JitterBuffer::pull(int16_t *out, size_t frames) {
    const size_t bytesPerFrame = sizeof(int16_t) * static_cast<size_t>(channels_);
    if (!playing_) {
        std::memset(out, 0, frames * bytesPerFrame);
        if (size_ == 0) {
            waited_ = 0;
            return;
        }
        // With startFrames 960 and pulls of 480, two pulls give silence and the third is the first
        // to play.
        waited_ += frames;
        if (waited_ >= limits_.startFrames) {
            playing_ = true;
            waited_ = 0;
            windowPulled_ = 0;
            windowLow_ = SIZE_MAX;
            fadeRange(0, std::min(size_, limits_.fadeFrames), true);
        }
        return;
    }
    windowLow_ = std::min(windowLow_, size_);
    windowPulled_ += frames;
    if (windowPulled_ >= limits_.windowFrames) {
        // The lowest level of a whole window is sound that was never needed. With startFrames 100,
        // highFrames 200 and a low of 260, 160 frames go, which brings the low back to 100.
        if (windowLow_ > limits_.highFrames) {
            dropExcess(windowLow_ - limits_.startFrames);
        }
        windowPulled_ = 0;
        windowLow_ = SIZE_MAX;
    }
    // Emptied by this period: end on silence, not on a step, whether or not
    // sound comes in time for the next one.
    const size_t taken = std::min(frames, size_);
    // True also when the queue holds exactly what is asked for, since nothing is left to follow
    // it.
    const bool dry = taken == size_;
    if (dry) {
        const size_t fade = std::min(taken, limits_.fadeFrames);
        fadeRange(taken - fade, fade, false);
    }
    for (size_t i = 0; i < taken; ++i) {
        std::memcpy(out + i * static_cast<size_t>(channels_), at(i), bytesPerFrame);
    }
    discard(taken);
    if (taken < frames) {
        std::memset(out + taken * static_cast<size_t>(channels_), 0,
                    (frames - taken) * bytesPerFrame);
    }
    if (dry) {
        // Playing stops here, so new sound has to wait through startFrames again.
        playing_ = false;
        waited_ = 0;
        ++dryRuns_;
        fadeInNext_ = true;
    }
}

void JitterBuffer::clear() {
    if (!playing_) {
        discard(size_);
        return;
    }
    // The device carries on from the read position, so the oldest frames are kept and faded out,
    // and everything after them is cut.
    const size_t tail = std::min(size_, limits_.fadeFrames);
    fadeRange(0, tail, false);
    size_ = tail;
    fadeInNext_ = true;
}

}  // namespace viz
