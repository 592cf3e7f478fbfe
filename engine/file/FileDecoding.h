// FileDecoding.h - how a record file's port decodes: with frame threads, as
// the buffered mode, since a file has no latency goal; further ahead of the
// presenter; its reader woken for room in the queue; and its pictures
// counted in order where the file has no timestamps. Used under the port's
// lock.
#pragma once

#include <condition_variable>

#include "engine/port/DecodePolicy.h"

namespace viz {

class FileDecoding final : public DecodePolicy {
public:
    explicit FileDecoding(bool countedTimestamps) : counted_(countedTimestamps) {}

    int32_t decodingMode(int32_t) const override { return RY_PLAY_BUFFERED; }
    size_t pictureBound(int32_t) const override { return 8; }
    void frameTaken() override { room.notify_one(); }
    void stamp(DecodedPicture &picture, int32_t frameRate) override {
        if (!counted_) {
            return;
        }
        const uint64_t rate = frameRate > 0 ? static_cast<uint64_t>(frameRate) : 25;
        picture.timestamp = static_cast<uint32_t>(pictures_++ * uint64_t{1000} / rate);
        picture.paceStamp = picture.timestamp;
    }

    // The file plays again from its beginning: the count starts over.
    void restart() { pictures_ = 0; }

    // The file's reader waits on it, under the port's lock, for room in the
    // queue.
    std::condition_variable room;

private:
    const bool counted_;
    uint64_t pictures_ = 0;
};

}  // namespace viz
