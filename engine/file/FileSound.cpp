/*
 * Holds audio packets in a queue and passes them to the sound from a thread of its own, which
 * wakes every few milliseconds, asks pace_ where the file stands and sends what is due. That
 * thread takes the port state's mutex while it holds mutex_, so start, stop, clear and push must
 * not be called with the state's mutex held.
 */
#include "engine/file/FileSound.h"

#include <cmath>
#include <system_error>

namespace viz {
namespace {

constexpr auto kTick = std::chrono::milliseconds(5);

}  // namespace

void FileSound::start(uint16_t coder) {
    // Assigning to a std::thread that is still joinable ends the process, so an earlier one is
    // joined first. coder_ is set before the new thread starts, which reads it without the lock.
    stop();
    coder_ = coder;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread: the file plays without its sound.
    }
}

void FileSound::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    packets_.clear();
    started_ = false;
}

void FileSound::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.clear();
    started_ = false;
}

void FileSound::push(std::vector<uint8_t> data, uint32_t timestampMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The oldest packet makes way. This also bounds the queue when start could not make a thread
    // and nothing takes packets out.
    if (packets_.size() >= kMaxPackets) {
        packets_.pop_front();
    }
    packets_.push_back(Packet{std::move(data), timestampMs});
}

void FileSound::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, kTick, [this] { return stop_; });
        if (stop_) {
            break;
        }
        bool clockRuns = false;
        bool audible = false;
        double positionMs = 0;
        {
            std::lock_guard<std::mutex> stateLock(state_.mutex);
            clockRuns = state_.playing && !state_.paused &&
                        pace_->position(std::chrono::steady_clock::now(), state_.speed, positionMs);
            audible = state_.speed == 0;
        }
        if (!clockRuns || !audible) {
            started_ = false;  // PortSound dropped what it held
        }
        if (!clockRuns) {
            continue;
        }
        // At another speed there is no lead. With dueUpTo at 1000, a packet stamped 880 is 120
        // late and dropped, while one stamped 950 goes to the sound.
        const double dueUpTo = positionMs + (audible ? kLeadMs : 0);
        while (!packets_.empty() && packets_.front().timestampMs <= dueUpTo) {
            Packet packet = std::move(packets_.front());
            packets_.pop_front();
            const double early = dueUpTo - packet.timestampMs;  // how late it is to go now
            if (!audible || early > kLateMs) {
                continue;
            }
            // Before this packet, the sound queued should reach just to its
            // timestamp from where the clock stands.
            const auto shouldHold =
                static_cast<int32_t>(packet.timestampMs - positionMs) - kLeadMs + RY_SOUND_START_MS;
            const bool check = started_;
            started_ = true;
            // Unlocked so that the reader can push while the sound works. The packet is already
            // out of the queue, and the loop looks at the queue afresh after locking, as clear may
            // have emptied it.
            lock.unlock();
            if (check) {
                (void)sound_.trim(shouldHold, kDriftMs);
            }
            (void)sound_.input(packet.data.data(), static_cast<int32_t>(packet.data.size()), coder_,
                               packet.timestampMs);
            lock.lock();
        }
    }
}

}  // namespace viz
