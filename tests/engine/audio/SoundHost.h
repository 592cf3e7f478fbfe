// SoundHost.h - a host's live stream with sound through libRYDisplay.so's
// exports, on SDL's disk driver: every test process writes its device
// stream to a file of its own and reads its capture from another.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioMedia.h"
#include "HostStream.h"
#include "RYDisplay.h"
#include "TestMedia.h"

namespace rytest {

// Points SDL's disk driver at files in a fresh folder. SDL reads the names
// when a device opens, so a test may change them while no device is open.
class DiskAudio {
public:
    DiskAudio() {
        setVariable("SDL_AUDIODRIVER", "disk");
        setVariable("SDL_DISKAUDIOFILE", output());
        setVariable("SDL_DISKAUDIOFILEIN", input());
    }
    std::string output() const { return dir_.file("out.raw"); }
    std::string input() const { return dir_.file("in.raw"); }
    std::string file(const std::string &name) const { return dir_.file(name); }

private:
    TempDir dir_;
};

// A stream that sounds: audio frames through RyInputData, the sound device
// opened and closed, and its messages recorded.
class SoundStream : public HostStream {
public:
    explicit SoundStream(int audioCoder) : HostStream(MediaSpec{}) {
        context()->u.stream.width = 0;
        context()->u.stream.height = 0;
        context()->u.stream.audioCoder = static_cast<uint8_t>(audioCoder);
    }

    // Opens, registers the message callback and plays headless.
    bool open() {
        if (HostStream::open() != 1)
            return false;
        attachMessages();
        return startPlay() == 0;
    }
    int32_t openSound() { return RyOpenSound(context()); }
    int32_t closeSound() { return RyCloseSound(context()); }

    int32_t feed(const void *data, int32_t length, uint32_t timestampMs) {
        FrameHeader header;
        std::memset(&header, 0, sizeof header);
        header.frameKind = 1;  // MediaType 1: audio
        header.wordA = timestampMs;
        header.data = data;
        header.dataLength = length;
        return RyInputData(context(), &header);
    }
    int32_t feed(const std::vector<uint8_t> &frame, uint32_t timestampMs) {
        return feed(frame.data(), static_cast<int32_t>(frame.size()), timestampMs);
    }

    // Feeds frames [first, last) at the clip's pace from now, `leadMs` ahead
    // of it; the statuses go to `statuses` when given.
    void play(const AudioClip &clip, size_t first, size_t last,
              std::vector<int32_t> *statuses = nullptr, int leadMs = 0, uint32_t stampOffset = 0) {
        const auto start = std::chrono::steady_clock::now() - std::chrono::milliseconds(leadMs);
        for (size_t i = first; i < last && i < clip.frames.size(); ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::milliseconds(clip.frameMs[i] - clip.frameMs[first]));
            const int32_t status = feed(clip.frames[i], clip.frameMs[i] + stampOffset);
            if (statuses)
                statuses->push_back(status);
        }
    }
};

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace rytest
