/*
 * Runs a port's whole playback on one thread. Each turn of run() picks one job under the port's
 * mutex and releases it for decoding, drawing and bridge calls. Frames go from state_.queue
 * through decoder_ into decoded_, and from there to the presenter when the pace clock says so; a
 * reference stays in state_.lastPicture for redrawing. decoded_ has no lock, because only the
 * worker touches it until it is joined. Messages are queued under the mutex and sent at the top of
 * a later turn.
 */
#include "engine/port/PlaybackWorker.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace viz {
namespace {

thread_local bool tl_engineThread = false;

// Window events are handled this often, also while idle or paused.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// With 16 cores the buffered mode gets 8 threads, the smooth mode 2 and the others 4. An unknown
// core count, reported as 0, is taken as 1.
int decoderThreads(int32_t mode) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    switch (mode) {
    case RY_PLAY_SMOOTH:
        return 2;
    case RY_PLAY_BUFFERED:
        return std::min(cores, 8);
    default:
        return std::min(cores, 4);  // slice threads: no added delay
    }
}

}  // namespace

PlaybackWorker::PlaybackWorker(uint32_t port, AVCodecID codec, PortState &state,
                               PortBridges &bridges)
    : port_(port), codec_(codec), state_(state), bridges_(bridges), presenter_(port, bridges) {}

PlaybackWorker::~PlaybackWorker() {
    // The thread must have ended before decoded_ is emptied, since the worker uses it without a
    // lock.
    stop();
    dropDecoded();
}

void PlaybackWorker::start() { thread_ = std::thread([this] { run(); }); }

// Setting quit under the mutex means a worker about to wait cannot miss it. A second call finds
// nothing to join. It must not run on the worker's own thread, which cannot join itself.
void PlaybackWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.quit = true;
    }
    state_.wake.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool PlaybackWorker::onEngineThread() { return tl_engineThread; }

// The order of the branches is their priority: messages, a new output, a flush, a redraw, then
// decoding and presenting. Each starts the loop again, as the state may have changed while the
// mutex was free.
void PlaybackWorker::run() {
    tl_engineThread = true;
    std::unique_lock<std::mutex> lock(state_.mutex);
    auto lastPoll = PaceClock::Clock::now();
    bool wasConsuming = false;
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
            // A new output has shown nothing yet, so the last picture, if there is one, is drawn
            // into it.
            state_.refresh = state_.lastPicture != nullptr;
            continue;
        }
        if (!state_.queue.empty() && state_.queue.frontIsFlush()) {
            EncodedFrame marker;
            state_.queue.pop(marker);
            lock.unlock();
            decoder_.flush();
            // Pictures already decoded came before the marker, so they go along with what the
            // decoder held.
            dropDecoded();
            lock.lock();
            continue;
        }
        if (state_.refresh) {
            state_.refresh = false;
            showAgain(lock);
            continue;
        }
        clock_.setFrameRate(state_.frameRate);
        clock_.setSpeed(state_.speed);
        clock_.setMode(state_.mode);
        // A paused port still consumes while steps remain. A step is used up when a picture is
        // presented, not when a frame is decoded, so a frame that yields no picture costs none.
        const bool consuming = state_.playing && (!state_.paused || state_.steps > 0);
        if (consuming && !wasConsuming) {
            clock_.restart();
        }
        wasConsuming = consuming;

        const auto now = PaceClock::Clock::now();
        auto wakeAt = lastPoll + kPollInterval;
        if (consuming && codec_ != AV_CODEC_ID_NONE && decoderMode_ != state_.mode) {
            const int32_t mode = state_.mode;
            lock.unlock();
            openDecoder(mode);
            lock.lock();
            continue;
        }
        if (consuming && !decoded_.empty()) {
            // The count is what waits behind this picture: 3 queued frames and 2 decoded pictures
            // give 4.
            const auto due = clock_.due(now, state_.queue.frames() + decoded_.size() - 1);
            if (due <= now) {
                clock_.presented(due);
                presentNext(lock);
                if (state_.paused && state_.steps > 0) {
                    --state_.steps;
                }
                continue;
            }
            wakeAt = std::min(wakeAt, due);
        } else if (consuming && !state_.queue.empty()) {
            // Reached only with decoded_ empty, so the worker holds no more than one frame's
            // pictures ahead of the clock.
            EncodedFrame frame;
            state_.queue.pop(frame);
            decodeFrame(frame, lock);
            continue;
        }
        if (now >= lastPoll + kPollInterval) {
            lastPoll = now;
            lock.unlock();
            const bool again = presenter_.pollEvents();
            lock.lock();
            if (again && state_.lastPicture != nullptr) {
                state_.refresh = true;
            }
            continue;
        }
        // Sleeps until the next poll or the next picture, whichever is earlier, unless wake is
        // notified first.
        state_.wake.wait_until(lock, wakeAt);
    }
}

void PlaybackWorker::sendMessages(std::unique_lock<std::mutex> &lock) {
    std::vector<PendingMessage> messages;
    // Taking the whole list lets a bridge cause new messages without disturbing this loop; they
    // wait for the next turn.
    messages.swap(state_.messages);
    lock.unlock();
    for (const PendingMessage &message : messages) {
        // Loaded for each message, so a bridge replaced inside a callback counts from the next
        // message on. Without a bridge the message is dropped.
        const auto pair = bridges_.message.load();
        if (pair.bridge != nullptr) {
            pair.bridge(static_cast<intptr_t>(port_), message.code, message.third, pair.user);
        }
    }
    lock.lock();
}

void PlaybackWorker::openDecoder(int32_t mode) {
    dropDecoded();
    const int32_t status = decoder_.open(codec_, decoderThreads(mode), mode != RY_PLAY_LOW_LATENCY);
    // Noted on failure too; otherwise run() would reopen the decoder on every turn.
    decoderMode_ = mode;
    if (status != RY_OK) {
        // Nothing can be decoded; the frames are taken and dropped.
        decoder_.close();
    }
}

void PlaybackWorker::decodeFrame(EncodedFrame &frame, std::unique_lock<std::mutex> &lock) {
    lock.unlock();
    const auto result = decoder_.decode(
        frame.data.data(), frame.data.size(), frame.keyFrame, frame.timestamp,
        [this](const VideoDecoder::Picture &picture) {
            // The clone's own reference keeps the picture alive after the callback. decoded_ owns
            // it until presentNext() or dropDecoded() frees it.
            AVFrame *copy = av_frame_clone(picture.frame);
            if (copy != nullptr) {
                decoded_.push_back(Decoded{copy, picture.timestamp, picture.keyFrame});
            }
        });
    frame.data = {};
    lock.lock();
    if (result == VideoDecoder::Result::Corrupt) {
        state_.needKeyFrame = true;
        state_.messages.push_back({RY_MSG_KEY_FRAME_NEEDED, static_cast<intptr_t>(frame.timestamp)});
    }
}

void PlaybackWorker::presentNext(std::unique_lock<std::mutex> &lock) {
    Decoded picture = decoded_.front();
    decoded_.pop_front();
    const uint32_t number = ++pictureNumber_;
    // Copied while the mutex is held, because the host may change it during the callbacks.
    const PixelRect rect = state_.showRect;
    const int32_t frameRate = clock_.frameRate();
    // False for the first picture, which has no earlier size to differ from.
    const bool resized = state_.lastPicture != nullptr &&
                         (state_.width != picture.frame->width ||
                          state_.height != picture.frame->height);
    // The last picture is set before the callbacks, so that a snapshot taken
    // from inside one shows the picture being presented.
    av_frame_free(&state_.lastPicture);
    // A second reference, so freeing picture.frame below leaves the last picture intact.
    state_.lastPicture = av_frame_clone(picture.frame);
    state_.width = picture.frame->width;
    state_.height = picture.frame->height;
    lock.unlock();

    presenter_.deliver(picture.frame, picture.timestamp, number, picture.keyFrame, frameRate);
    presenter_.show(picture.frame, clipToPicture(rect, picture.frame->width, picture.frame->height));
    // Kept for the size message, as the frame is freed before that is built.
    const int32_t width = picture.frame->width;
    const int32_t height = picture.frame->height;
    av_frame_free(&picture.frame);

    lock.lock();
    if (number == 1) {
        state_.messages.push_back({RY_MSG_FIRST_PICTURE, static_cast<intptr_t>(picture.timestamp)});
    }
    if (resized) {
        // Width in the upper 16 bits, height in the lower: 1920 by 1080 gives 0x07800438.
        state_.messages.push_back(
            {RY_MSG_SIZE_CHANGED, static_cast<intptr_t>((width << 16) | (height & 0xffff))});
    }
}

// Only draws: the picture is neither delivered nor numbered again. The clone keeps it valid if
// state_.lastPicture is replaced while the mutex is free.
void PlaybackWorker::showAgain(std::unique_lock<std::mutex> &lock) {
    if (state_.lastPicture == nullptr) {
        return;
    }
    AVFrame *picture = av_frame_clone(state_.lastPicture);
    const PixelRect rect = state_.showRect;
    lock.unlock();
    if (picture != nullptr) {
        presenter_.show(picture, clipToPicture(rect, picture->width, picture->height));
        av_frame_free(&picture);
    }
    lock.lock();
}

// Clearing the deque alone would leak the frames, since Decoded holds plain pointers.
void PlaybackWorker::dropDecoded() {
    for (Decoded &picture : decoded_) {
        av_frame_free(&picture.frame);
    }
    decoded_.clear();
}

}  // namespace viz
