#include "engine/port/DecodeWorker.h"

#include <algorithm>
#include <vector>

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

}  // namespace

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
            state_.spaceWake.notify_one();
            decodeFrame(frame, lock);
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
    const auto sink = [&decoded](const VideoDecoder::Picture &picture) {
        AVFrame *copy = av_frame_clone(picture.frame);
        if (copy != nullptr) {
            decoded.push_back(DecodedPicture{copy, picture.timestamp, picture.keyFrame});
        }
    };
    const bool drain = frame.kind == EncodedFrame::Kind::Drain;
    auto result = VideoDecoder::Result::Ok;
    if (drain) {
        decoder_.drain(sink);
    } else {
        result = decoder_.decode(frame.data.data(), frame.data.size(), frame.keyFrame,
                                 frame.timestamp, sink);
    }
    frame.data = {};
    lock.lock();
    if (epoch != state_.epoch) {
        // The buffer was reset while this frame was decoded.
        for (DecodedPicture &picture : decoded) {
            av_frame_free(&picture.frame);
        }
        return;
    }
    for (DecodedPicture &picture : decoded) {
        if (state_.countedTimestamps) {
            const uint64_t rate = state_.frameRate > 0 ? static_cast<uint64_t>(state_.frameRate) : 25;
            picture.timestamp = static_cast<uint32_t>(state_.countedPictures++ * uint64_t{1000} / rate);
        }
        state_.pictures.push_back(picture);
    }
    if (drain) {
        state_.inputEnded = true;
        state_.presentWake.notify_one();
    }
    if (result == VideoDecoder::Result::Corrupt) {
        state_.needKeyFrame = true;
        state_.messages.push_back(
            {RY_MSG_KEY_FRAME_NEEDED, static_cast<intptr_t>(frame.timestamp)});
    }
    if (!decoded.empty() || result == VideoDecoder::Result::Corrupt) {
        state_.presentWake.notify_one();
    }
}

}  // namespace viz
