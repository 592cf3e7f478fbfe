/*
 * Runs a port's presenting loop under the port's mutex. Each pass does at most one job, in a fixed
 * order: messages, a new output, a redraw, a due picture, the end of input, then event polling;
 * with none to do it sleeps. After a job the loop starts over, because the lock was usually
 * dropped and the state may have changed. Bridge calls and drawing run unlocked, behind a gate
 * pass, so callbacks can call back into the port.
 */
#include "engine/port/PresentWorker.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "engine/base/EngineThread.h"

namespace viz {
namespace {

// Window events are handled this often, also while idle or paused.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

void PresentWorker::run() {
    std::unique_lock<std::mutex> lock(state_.mutex);
    auto lastPoll = PresentClock::Clock::now();
    bool wasDraining = false;
    while (!state_.quit) {
        if (!state_.messages.empty()) {
            sendMessages(lock);
            continue;
        }
        if (state_.newOutput) {
            auto output = std::move(state_.newOutput);
            lock.unlock();
            presenter_.setOutput(std::move(output));  // the old one ends on this thread
            lock.lock();
            // The new output has shown nothing yet, and while paused no due picture may come to
            // fill it.
            state_.refresh = state_.lastPicture != nullptr;
            continue;
        }
        if (state_.refresh) {
            // Cleared before showAgain() drops the lock, so a request arriving meanwhile is kept
            // for another pass.
            state_.refresh = false;
            showAgain(lock);
            continue;
        }
        clock_->configure(state_.frameRate, state_.speed, state_.mode);
        const bool draining = state_.draining();
        // Only the change into draining restarts the clock, so that idle time is not counted as
        // part of the pace.
        if (draining && !wasDraining) {
            clock_->restart();
        }
        wasDraining = draining;

        const auto now = PresentClock::Clock::now();
        // Headless there are no events: nothing to wake for but pictures
        // and calls.
        const bool polls = presenter_.hasEvents();
        // The maximum time point stands for no deadline and selects the untimed wait below.
        auto wakeAt = polls ? lastPoll + kPollInterval : PresentClock::Clock::time_point::max();
        if (draining && !state_.pictures.empty()) {
            // Counts what waits behind the front picture, without that picture itself: 3 queued
            // frames and 2 decoded pictures give 3 + 2 - 1 = 4.
            const size_t backlog = state_.queue.frames() + state_.pictures.size() - 1;
            const DecodedPicture &next = state_.pictures.front();
            const auto due = clock_->due(now, backlog, next.paceStamp, next.timestamp);
            if (due <= now) {
                // The frame leaves the deque with this copy; present() frees it.
                DecodedPicture picture = state_.pictures.front();
                state_.pictures.pop_front();
                if (state_.decoderWantsRoom) {
                    state_.decoderWantsRoom = false;
                    state_.decodeWake.notify_one();  // room for the next picture
                }
                if (state_.paused && state_.steps > 0) {
                    --state_.steps;
                }
                // A clock may skip showing, never decoding, when the output is behind.
                const bool show =
                    clock_->presented(now, due, backlog, picture.paceStamp, picture.timestamp);
                present(picture, show, lock);
                if (show) {
                    const auto shown = PresentClock::Clock::now();
                    clock_->shown(shown);
                    // Showing it handled the window's events: the next poll
                    // is due an interval after it.
                    lastPoll = polls ? shown : lastPoll;
                }
                continue;
            }
            wakeAt = std::min(wakeAt, due);
        }
        // Reported only after the last decoded picture has been presented, with that picture's
        // timestamp. Clearing the flag keeps the message from being sent twice.
        if (state_.inputEnded && state_.pictures.empty()) {
            state_.inputEnded = false;
            state_.messages.push_back({RY_MSG_FILE_END, static_cast<intptr_t>(lastTimestamp_)});
            continue;
        }
        if (polls && now >= lastPoll + kPollInterval) {
            lastPoll = now;
            lock.unlock();
            const bool again = presenter_.pollEvents();
            lock.lock();
            // Checked after the lock is retaken, as the last picture may have changed during the
            // poll.
            if (again && state_.lastPicture != nullptr) {
                state_.refresh = true;
            }
            continue;
        }
        if (wakeAt == PresentClock::Clock::time_point::max()) {
            // A spurious wake-up is harmless: the loop checks every condition again.
            state_.presentWake.wait(lock);
        } else {
            state_.presentWake.wait_until(lock, wakeAt);
        }
    }
}

void PresentWorker::sendMessages(std::unique_lock<std::mutex> &lock) {
    std::vector<PendingMessage> messages;
    // Taking the whole batch lets callbacks run unlocked; messages queued meanwhile go out on a
    // later pass.
    messages.swap(state_.messages);
    lock.unlock();
    for (const PendingMessage &message : messages) {
        const BridgeGate::Pass pass(bridges_.gate);  // one per call: a callback may close
        if (!pass) {
            break;
        }
        // Loaded for each message, so a bridge changed by one callback is used for the next.
        const auto pair = bridges_.message.load();
        if (pair.bridge != nullptr) {
            pair.bridge(static_cast<intptr_t>(port_), message.code, message.third, pair.user);
        }
    }
    lock.lock();
}

// Takes over picture.frame and frees it. The lock is held on entry and on return, but not while
// the bridges and the output are called.
void PresentWorker::present(DecodedPicture picture, bool show, std::unique_lock<std::mutex> &lock) {
    const uint32_t number = ++pictureNumber_;
    lastTimestamp_ = picture.timestamp;
    // Copied while locked, since host calls may change the view once the lock is dropped.
    const PixelRect rect = state_.showRect;
    const bool stretch = state_.stretch;
    presenter_.setView(state_.fisheye, state_.shapes.snapshot());
    const int32_t frameRate = clock_->frameRate();
    const int32_t width = picture.frame->width;
    const int32_t height = picture.frame->height;
    // Must be worked out before the stored size is overwritten. The first picture has no
    // predecessor and so never counts as resized.
    const bool resized =
        state_.lastPicture != nullptr && (state_.width != width || state_.height != height);
    // The last picture is set before the callbacks, so that a snapshot taken
    // from inside one shows the picture being presented.
    av_frame_free(&state_.lastPicture);
    // A second reference to the same picture data, which stays valid after picture.frame is freed
    // below.
    state_.lastPicture = av_frame_clone(picture.frame);
    state_.width = width;
    state_.height = height;
    lock.unlock();

    if (const BridgeGate::Pass pass{bridges_.gate}) {
        presenter_.deliver(picture.frame, picture.timestamp, number, picture.keyFrame, frameRate);
    }
    if (show) {
        if (const BridgeGate::Pass pass{bridges_.gate}) {  // the decode callback may have closed
            presenter_.show(picture.frame, clipToPicture(rect, width, height), stretch);
        }
    }
    av_frame_free(&picture.frame);

    lock.lock();
    if (number == 1) {
        state_.messages.push_back({RY_MSG_FIRST_PICTURE, static_cast<intptr_t>(picture.timestamp)});
    }
    if (resized) {
        // Width in the upper half, height in the lower 16 bits: 1920 x 1080 gives 0x07800438.
        state_.messages.push_back(
            {RY_MSG_SIZE_CHANGED, static_cast<intptr_t>((width << 16) | (height & 0xffff))});
    }
}

void PresentWorker::showAgain(std::unique_lock<std::mutex> &lock) {
    if (state_.lastPicture == nullptr) {
        return;
    }
    // Its own reference keeps the picture alive while unlocked, even if the state's last picture
    // is replaced. A failed clone skips the redraw.
    AVFrame *picture = av_frame_clone(state_.lastPicture);
    const PixelRect rect = state_.showRect;
    const bool stretch = state_.stretch;
    presenter_.setView(state_.fisheye, state_.shapes.snapshot());
    lock.unlock();
    if (picture != nullptr) {
        if (const BridgeGate::Pass pass{bridges_.gate}) {
            presenter_.show(picture, clipToPicture(rect, picture->width, picture->height), stretch);
        }
        av_frame_free(&picture);
    }
    lock.lock();
}

}  // namespace viz
