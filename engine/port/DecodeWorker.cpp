#include "engine/port/DecodeWorker.h"

#include <algorithm>

#include "engine/port/EngineThread.h"

namespace viz {
namespace {

int decoderThreads(int32_t mode) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    switch (mode) {
    case RY_PLAY_SMOOTH:
        return 2;
    case RY_PLAY_BUFFERED:
        return std::min(cores, 4);  // each frame thread holds its own pictures
    default:
        return std::min(cores, 4);  // slice threads: no added delay
    }
}

StreamDecoder::PictureSink collectInto(std::vector<DecodedPicture> &decoded) {
    return [&decoded](const StreamDecoder::Picture &picture) {
        AVFrame *copy = av_frame_clone(picture.frame);
        if (copy != nullptr) {
            decoded.push_back(DecodedPicture{copy, picture.timestamp, picture.keyFrame});
        }
    };
}

}  // namespace

DecodeWorker::Clock::duration DecodeWorker::idleDelay(int32_t frameRate) {
    const int32_t rate = (frameRate <= 0 || frameRate > 240) ? 25 : frameRate;
    const auto twoFrames = std::chrono::microseconds(2000000 / rate);
    return std::clamp<Clock::duration>(twoFrames, std::chrono::milliseconds(100),
                                       std::chrono::milliseconds(250));
}

void DecodeWorker::run() {
    std::unique_lock<std::mutex> lock(state_.mutex);
    while (!state_.quit) {
        if (state_.queue.frontIsFlush()) {
            EncodedFrame marker;
            state_.queue.pop(marker);
            lock.unlock();
            decoder_.flush();
            lock.lock();
            continue;
        }
        const bool draining = state_.draining() && codec_ != AV_CODEC_ID_NONE;
        if (draining && decoderMode_ != state_.mode) {
            const int32_t mode = state_.mode;
            // A record file has no latency goal: libavcodec's own frame threads.
            const int threads = state_.fileSource ? 0 : decoderThreads(mode);
            lock.unlock();
            openDecoder(mode, threads);
            lock.lock();
            state_.decoderOpen = true;
            continue;
        }
        if (draining && !state_.queue.empty() &&
            state_.pictures.size() < state_.pictureBound()) {
            EncodedFrame frame;
            state_.queue.pop(frame);
            lastFrame_ = Clock::now();
            state_.spaceWake.notify_one();
            decodeFrame(frame, lock);
            continue;
        }
        if (draining && state_.queue.empty() && decoder_.holdsPictures()) {
            const auto due = lastFrame_ + idleDelay(state_.frameRate);
            if (Clock::now() >= due) {
                drainHeld(lock);
                continue;
            }
            state_.decodeWake.wait_until(lock, due);
            continue;
        }
        state_.decodeWake.wait(lock);
    }
}

void DecodeWorker::openDecoder(int32_t mode, int threads) {
    const int32_t status = decoder_.open(codec_, threads, mode != RY_PLAY_LOW_LATENCY);
    decoderMode_ = mode;
    if (status != RY_OK) {
        decoder_.close();  // nothing can be decoded: frames are taken and dropped
    }
}

void DecodeWorker::decodeFrame(EncodedFrame &frame, std::unique_lock<std::mutex> &lock) {
    const uint64_t epoch = state_.epoch;
    lock.unlock();
    std::vector<DecodedPicture> decoded;
    const bool drain = frame.kind == EncodedFrame::Kind::Drain;
    auto result = StreamDecoder::Result::Ok;
    if (drain) {
        decoder_.drain(collectInto(decoded));  // the end of a record file
    } else {
        result = decoder_.decode(frame, collectInto(decoded));
    }
    frame.data = {};
    lock.lock();
    const bool current = epoch == state_.epoch;
    deliver(decoded, epoch);
    if (current && drain) {
        state_.inputEnded = true;
        state_.presentWake.notify_one();
    }
    if (current && result == StreamDecoder::Result::Corrupt) {
        // A key frame already queued restarts the decoder: the input need
        // not refuse the frames after it.
        state_.needKeyFrame = !state_.queue.holdsKeyFrame();
        state_.messages.push_back(
            {RY_MSG_KEY_FRAME_NEEDED, static_cast<intptr_t>(frame.timestamp)});
        state_.presentWake.notify_one();
    }
}

void DecodeWorker::drainHeld(std::unique_lock<std::mutex> &lock) {
    const uint64_t epoch = state_.epoch;
    lock.unlock();
    std::vector<DecodedPicture> decoded;
    decoder_.drain(collectInto(decoded));
    lock.lock();
    deliver(decoded, epoch);
}

void DecodeWorker::deliver(std::vector<DecodedPicture> &decoded, uint64_t epoch) {
    if (epoch != state_.epoch) {
        // The buffer was reset while this frame was decoded.
        for (DecodedPicture &picture : decoded) {
            av_frame_free(&picture.frame);
        }
        decoder_.takeLatePictures();
        return;
    }
    for (DecodedPicture &picture : decoded) {
        if (state_.countedTimestamps) {
            const uint64_t rate = state_.frameRate > 0 ? static_cast<uint64_t>(state_.frameRate) : 25;
            picture.timestamp = static_cast<uint32_t>(state_.countedPictures++ * uint64_t{1000} / rate);
        }
        state_.pictures.push_back(picture);
    }
    const std::vector<uint32_t> late = decoder_.takeLatePictures();
    for (uint32_t timestamp : late) {
        state_.messages.push_back({RY_MSG_LATE_PICTURE, static_cast<intptr_t>(timestamp)});
    }
    if (!decoded.empty() || !late.empty()) {
        state_.presentWake.notify_one();
    }
}

}  // namespace viz
