#include "engine/port/Port.h"

#include <cstring>
#include <new>
#include <system_error>

#include "codec/VideoCoders.h"
#include "engine/image/ImageWriter.h"

namespace viz {

Port::Port(uint32_t handle, const MediaInfo &info)
    : coder_(info.videoCoder),
      decodable_(rycodec::videoCodecOf(info.videoCoder) != AV_CODEC_ID_NONE),
      coding_(rycodec::codingOf(info.videoCoder)),
      parameterSets_(coding_),
      formatProbe_(coding_),
      decoder_(rycodec::videoCodecOf(info.videoCoder), state_),
      presenter_(handle, state_, bridges_),
      sound_([this](int32_t code, intptr_t third) {
          std::lock_guard<std::mutex> lock(state_.mutex);
          post(code, third);
      }),
      record_(info, [this](int32_t code, intptr_t third) {
          std::lock_guard<std::mutex> lock(state_.mutex);
          post(code, third);
      }) {
    state_.frameRate = info.frameRate;
}

// A virtual call in a destructor reaches Port's own close(), not an override, so a derived class
// has to end its own work before this. After an explicit close() the steps run a second time and
// have to bear that.
Port::~Port() { close(); }

void Port::shut() {
    {
        // Set under the lock, so that a worker cannot test quit, miss the change and then sleep
        // through the notification.
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.quit = true;
    }
    state_.decodeWake.notify_all();
    state_.presentWake.notify_all();
    bridges_.gate.close();
}

void Port::close() {
    sound_.close();
    shut();
    decoder_.join();
    presenter_.join();
    record_.close();
}

void Port::post(int32_t code, intptr_t third) {
    state_.messages.push_back({code, third});
    startThreads();  // a message goes out even before the port plays
    state_.wakeAll();
}

// The engine threads start when the port is first played or has a message
// to send, so that an opened port that waits costs none. Under the lock:
// the threads take it first thing and wait for it. Never once the port is
// being closed (a record that ends then still posts its message).
bool Port::startThreads() {
    if (state_.quit) {
        return false;
    }
    try {
        decoder_.start();
        presenter_.start();
        return true;
    } catch (const std::system_error &) {
        return false;  // tried again on the next use; close() joins what did start
    }
}

// Works from the three fields as they are now, so a method that changes one of them calls this
// afterwards, still under the lock. For example, step() on a playing port sets paused, and sound_
// gets false.
void Port::followSound() { sound_.follow(state_.playing && !state_.paused && state_.speed == 0); }

int32_t Port::input(const void *data, int32_t length, const MediaInfo &info) {
    if (info.MediaType != RY_MEDIA_VIDEO) {
        record_.audio(data, length, info.wordA);
        return sound_.input(data, length, info.audioCoder, info.wordA);
    }
    if (!decodable_) {
        std::lock_guard<std::mutex> lock(state_.mutex);
        if (!state_.coderReported) {
            state_.coderReported = true;
            post(RY_MSG_UNSUPPORTED_CODER, coder_);
        }
        return RY_E_UNSUPPORTED_CODER;
    }
    if (data == nullptr || length <= 0 || length > RY_QUEUE_MAX_BYTES) {
        return RY_E_BAD_ARGUMENT;
    }
    EncodedFrame frame;
    frame.timestamp = info.wordA;
    bool streamStart = false;  // for the record
    // The host's buffer lives only during this call. Copied before the lock
    // is taken, so that the engine thread never waits for a copy.
    try {
        const auto *bytes = static_cast<const uint8_t *>(data);
        std::vector<uint8_t> prefix;  // parameter sets put before a key frame that lacks them
        Prepared prepared =
            prepareFrame(bytes, static_cast<size_t>(length), info.keyFrame != 0, frame, prefix);
        streamStart = prepared.streamStart;
        if (prepared.start == FrameStart::ParameterSetsOnly) {
            return RY_OK;  // they go before the next key frame that lacks them
        }
        frame.keyFrame = prepared.start == FrameStart::Key;
        if (prefix.empty()) {
            frame.data.assign(bytes, bytes + length);
        } else {
            prefix.insert(prefix.end(), bytes, bytes + length);
            frame.data.assign(prefix.data(), prefix.data() + prefix.size());
        }
        if (!admitPictureSize(frame, prepared)) {
            return RY_E_PICTURE_TOO_LARGE;
        }
    } catch (const std::bad_alloc &) {
        return RY_E_NO_MEMORY;
    }
    SharedBytes recorded = frame.data;  // a reference, not a copy
    std::unique_lock<std::mutex> lock(state_.mutex);
    if (state_.needKeyFrame && !frame.keyFrame) {
        return RY_E_NEED_KEY_FRAME;
    }
    if (frame.keyFrame && !state_.draining()) {
        // Keep one group of pictures only: what came before this key frame
        // is not needed to show it.
        state_.queue.dropFrames();
        state_.dropPictures();
    }
    if (!state_.queue.push(frame)) {
        if (!state_.overflowReported) {
            state_.overflowReported = true;
            post(RY_MSG_INPUT_OVERFLOW, 0);
        }
        return RY_E_BUSY;
    }
    state_.overflowReported = false;
    if (frame.keyFrame) {
        state_.needKeyFrame = false;
    }
    state_.decodeWake.notify_one();
    if (!state_.pictures.empty()) {
        state_.presentWake.notify_one();  // the backlog grew: a waiting picture may be due now
    }
    lock.unlock();
    record_.video(std::move(recorded), frame.keyFrame, frame.timestamp, streamStart);
    return RY_OK;
}

Port::Prepared Port::prepareFrame(const uint8_t *bytes, size_t length, bool marked,
                                  EncodedFrame &frame, std::vector<uint8_t> &prefix) {
    const rycodec::AccessUnitScan scan = rycodec::scanAccessUnit(coding_, bytes, length);
    const bool key = marked || scan.randomAccess;
    const unsigned required = rycodec::requiredParameterSets(coding_);
    const bool carriesSets = (scan.parameterSets & required) == required;
    frame.closedKey = key && scan.closedKey;
    Prepared prepared;
    prepared.withSets = scan.parameterSets != 0;
    prepared.streamStart = (scan.parameterSets & rycodec::streamStartSet(coding_)) != 0;
    if (scan.parameterSets == 0 && (!key || carriesSets)) {
        prepared.start = key ? FrameStart::Key : FrameStart::Other;
        return prepared;
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    if (scan.parameterSets != 0) {
        if (!scan.hasSlice) {
            parameterSets_.learn(bytes, length);
            prepared.start = FrameStart::ParameterSetsOnly;
            return prepared;
        }
        prepared.before = parameterSets_;
        parameterSets_.learn(bytes, length);
    }
    if (!key || carriesSets) {
        prepared.start = key ? FrameStart::Key : FrameStart::Other;
        return prepared;
    }
    if (!parameterSets_.complete()) {
        frame.closedKey = false;
        prepared.start = FrameStart::Other;
        return prepared;
    }
    parameterSets_.appendTo(prefix);
    prepared.withSets = true;
    prepared.streamStart = true;
    prepared.start = FrameStart::Key;
    return prepared;
}

bool Port::admitPictureSize(EncodedFrame &frame, Prepared &prepared) {
    if (!prepared.withSets) {
        return true;
    }
    // Outside the port's lock: the engine threads never wait for the parser.
    frame.format = formatProbe_.read(frame.data.data(), frame.data.size());
    if (pictureFits(frame.format)) {
        return true;
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    if (prepared.before) {
        // A later key frame without sets must not bring these back.
        parameterSets_ = std::move(*prepared.before);
    }
    state_.needKeyFrame = true;
    post(RY_MSG_PICTURE_TOO_LARGE, pictureSizeWord(frame.format));
    return false;
}

int32_t Port::setStreamInfo(const MediaInfo &info) {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.frameRate = info.frameRate;
    state_.wakeAll();
    return RY_OK;
}

int32_t Port::play(intptr_t window, int32_t modeAndFlags) {
    const bool stretch = (modeAndFlags & RY_DISPLAY_STRETCH) != 0;
    const int32_t mode = modeAndFlags & ~RY_DISPLAY_STRETCH;
    if (mode < RY_PLAY_LOW_LATENCY || mode > RY_PLAY_BUFFERED) {
        return RY_E_BAD_ARGUMENT;
    }
    std::unique_ptr<VideoOutput> output;
    bool newWindow = false;
    {
        std::lock_guard<std::mutex> lock(state_.mutex);
        // A window is checked on every play: the same id may name a window
        // destroyed since, or one on a server that died (and maybe came back).
        newWindow = window != 0 || state_.window != window;
    }
    if (newWindow) {
        // Made on the caller's thread so that RY_Play2 can answer its status;
        // from then on only the engine thread uses it.
        int32_t status = RY_E_NO_DISPLAY;
        output = createOutput(static_cast<uint64_t>(window), &status);
        if (!output) {
            return status != RY_OK ? status : RY_E_NO_DISPLAY;
        }
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    if (output) {
        state_.newOutput = std::move(output);
        state_.window = window;
    }
    if (state_.decoderOpen && state_.mode != mode) {
        // The decoder is opened again for the new mode's threads and starts
        // from the next key frame.
        state_.needKeyFrame = true;
    }
    if (!startThreads()) {
        return RY_E_NO_MEMORY;
    }
    state_.mode = mode;
    state_.stretch = stretch;
    state_.playing = true;
    state_.paused = false;
    state_.steps = 0;
    // Show the last picture at once; queued frames follow on the clock.
    state_.refresh = state_.lastPicture != nullptr;
    state_.wakeAll();
    followSound();
    return RY_OK;
}

int32_t Port::stop() {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.playing = false;
    state_.steps = 0;
    followSound();
    state_.decodeWake.notify_one();  // it leaves the thread budget
    return RY_OK;
}

int32_t Port::pause(int32_t pause) {
    if (pause != 0 && pause != 1) {
        return RY_E_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.paused = pause == 1;
    // Steps still to make would keep draining() true, and a paused port would go on presenting.
    state_.steps = 0;
    state_.wakeAll();
    followSound();
    return RY_OK;
}

int32_t Port::setSpeed(int32_t step) {
    if (step < RY_SPEED_MIN || step > RY_SPEED_MAX) {
        return RY_E_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.speed = step;
    state_.wakeAll();
    followSound();
    return RY_OK;
}

int32_t Port::resetBuffer() {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.queue.clearWithFlush();
    state_.dropPictures();
    // Covers the picture whose frame the decoder had already taken out when the queue was cleared:
    // it belongs to the older epoch.
    ++state_.epoch;
    state_.needKeyFrame = true;
    state_.overflowReported = false;
    state_.wakeAll();
    sound_.reset();
    return RY_OK;
}

int32_t Port::step() {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.paused = true;
    // Two calls in a row make steps 2: the presenter shows two pictures, counts down to 0, and the
    // port stays paused. On a stopped port nothing moves, since draining() needs playing, and
    // play() sets the count back to 0.
    ++state_.steps;
    state_.wakeAll();
    followSound();
    return RY_OK;
}

int32_t Port::refresh() {
    std::lock_guard<std::mutex> lock(state_.mutex);
    if (state_.lastPicture == nullptr) {
        return RY_E_NO_PICTURE;
    }
    state_.refresh = true;
    state_.wakeAll();
    return RY_OK;
}

int32_t Port::pictureSize(int32_t *width, int32_t *height) {
    if (width == nullptr || height == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    if (state_.lastPicture == nullptr) {
        return RY_E_NO_PICTURE;
    }
    *width = state_.width;
    *height = state_.height;
    return RY_OK;
}

int32_t Port::showRect(const void *rect) {
    PixelRect part;
    if (rect != nullptr) {
        int32_t words[4];
        std::memcpy(words, rect, sizeof words);
        part = PixelRect{words[0], words[1], words[2], words[3]};
        // All zeros asks for the whole picture and is tested first, as right <= left would refuse
        // it; {10, 10, 10, 50} is refused that way. The far edges are not compared with the
        // picture here: its size can change, and the presenter clips the rectangle when it shows.
        const bool whole = part.left == 0 && part.top == 0 && part.right == 0 && part.bottom == 0;
        if (!whole &&
            (part.left < 0 || part.top < 0 || part.right <= part.left || part.bottom <= part.top)) {
            return RY_E_BAD_ARGUMENT;
        }
    }
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.showRect = part;
    state_.refresh = state_.lastPicture != nullptr;
    state_.wakeAll();
    return RY_OK;
}

int32_t Port::snapshot(const char *path) {
    if (path == nullptr) {
        return RY_E_BAD_ARGUMENT;
    }
    AVFrame *picture = nullptr;
    FisheyeSettings fisheye;
    {
        std::lock_guard<std::mutex> lock(state_.mutex);
        fisheye = state_.fisheye;
        if (state_.lastPicture != nullptr) {
            // A reference of its own to the same pixels, so the presenter can replace lastPicture
            // while the file is written without the lock.
            picture = av_frame_clone(state_.lastPicture);
            if (picture == nullptr) {
                return RY_E_NO_MEMORY;
            }
        }
    }
    if (picture == nullptr) {
        return RY_E_NO_PICTURE;
    }
    AVFrame *shown = snapshotPicture(fisheye, picture);
    const int32_t status = shown != nullptr ? writeImage(shown, path) : RY_E_NO_MEMORY;
    // snapshotPicture() may hand back picture itself, which must then be freed only once. A null
    // shown goes through av_frame_free() without effect.
    if (shown != picture) {
        av_frame_free(&shown);
    }
    av_frame_free(&picture);
    return status;
}

}  // namespace viz
