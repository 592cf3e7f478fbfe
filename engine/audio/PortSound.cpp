#include "engine/audio/PortSound.h"

#include <cmath>

#include "RYDisplay.h"

namespace viz {
namespace {

// A later timestamp than this past the end of the last frame plays as
// silence; more than a second is a new start, not a gap.
constexpr int64_t kGapMinMs = 20;
constexpr int64_t kGapMaxMs = 1000;

}  // namespace

PortSound::PortSound(std::function<void(int32_t, intptr_t)> post) : post_(std::move(post)) {}

PortSound::~PortSound() { close(); }

int32_t PortSound::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (source_) {
        return RY_OK;
    }
    auto source = std::make_shared<SoundSource>();
    SoundMixer &mixer = SoundMixer::instance();
    // Read before the source is added, so a loss during add() still shows up at the next input().
    lossesSeen_ = mixer.lossCount();
    const int32_t status = mixer.add(source);
    if (status != RY_OK) {
        return status;
    }
    source_ = std::move(source);
    lost_ = false;
    haveLast_ = false;
    decoder_.flush();
    open_.store(true, std::memory_order_release);
    return RY_OK;
}

int32_t PortSound::close() {
    std::shared_ptr<SoundSource> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.store(false, std::memory_order_release);
        // Emptying source_ makes a second close() do nothing. The mixer is called after mutex_ is
        // released.
        source = std::move(source_);
    }
    if (source) {
        SoundMixer::instance().remove(source);
    }
    return RY_OK;
}

void PortSound::muteLocked() {
    if (source_) {
        std::lock_guard<std::mutex> lock(source_->mutex);
        source_->buffer.clear();
    }
    // The next frame counts as a first one, so the pause is not filled with silence.
    haveLast_ = false;
}

void PortSound::follow(bool audible) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (audible_ && !audible) {
        muteLocked();
    } else if (!audible_ && audible) {
        // Frames were skipped undecoded while muted, so the decoder's state no longer fits what
        // comes next.
        decoder_.flush();
    }
    audible_ = audible;
}

void PortSound::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    muteLocked();
    decoder_.flush();
}

int32_t PortSound::trim(int32_t keepMs, int32_t slackMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!source_ || keepMs < 0) {
        return -1;
    }
    constexpr size_t framesPerMs = RY_SOUND_RATE / 1000;
    std::lock_guard<std::mutex> sourceLock(source_->mutex);
    if (!source_->buffer.playing()) {
        return -1;
    }
    const auto queued = static_cast<int32_t>(source_->buffer.buffered() / framesPerMs);
    // With keepMs 100 and slackMs 40, 140 ms stays and 141 ms is cut to 100. The buffer itself
    // still ignores an excess no longer than its crossfade.
    if (queued > keepMs + slackMs) {
        source_->buffer.trim(static_cast<size_t>(keepMs) * framesPerMs);
    }
    return queued;
}

int32_t PortSound::input(const void *data, int32_t length, uint32_t coderNumber,
                         uint32_t timestampMs) {
    if (data == nullptr || length <= 0) {
        return RY_E_BAD_ARGUMENT;
    }
    if (!open_.load(std::memory_order_acquire)) {
        return RY_OK;  // no sound open: dropped unread
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!source_) {
        return RY_OK;
    }
    const rycodec::AudioCoder *coder = rycodec::audioCoderOf(coderNumber);
    if (coder == nullptr) {
        const bool report = !coderReported_;
        coderReported_ = true;
        lock.unlock();
        if (report) {
            post_(RY_MSG_UNSUPPORTED_AUDIO_CODER, static_cast<intptr_t>(coderNumber));
        }
        return RY_E_UNSUPPORTED_AUDIO_CODER;
    }
    const uint32_t losses = SoundMixer::instance().lossCount();
    if (losses != lossesSeen_) {
        lossesSeen_ = losses;
        if (!lost_) {
            lost_ = true;
            lock.unlock();
            post_(RY_MSG_SOUND_DEVICE_LOST, 0);
            return RY_OK;
        }
    }
    if (lost_ || !audible_) {
        return RY_OK;
    }
    decoded_.clear();
    double sourceMs = 0;
    const int32_t status = decoder_.decode(*coder, static_cast<const uint8_t *>(data),
                                           static_cast<size_t>(length), decoded_, sourceMs);
    if (status != RY_OK) {
        return status;
    }
    const int64_t gap = haveLast_ ? static_cast<int64_t>(timestampMs) - nextMs_ : 0;
    haveLast_ = true;
    nextMs_ = timestampMs + static_cast<uint32_t>(std::lround(sourceMs));
    constexpr size_t framesPerMs = RY_SOUND_RATE / 1000;
    std::lock_guard<std::mutex> sourceLock(source_->mutex);
    // A buffer that ran dry meanwhile has already let the gap pass.
    if (gap > kGapMinMs && gap <= kGapMaxMs && source_->buffer.playing()) {
        source_->buffer.pushGap(static_cast<size_t>(gap) * framesPerMs);
    }
    source_->buffer.push(decoded_.data(), decoded_.size() / RY_SOUND_CHANNELS);
    return RY_OK;
}

}  // namespace viz
