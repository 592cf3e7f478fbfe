// The engine's frame path. One port lives across inputs, as a camera's
// stream does; each input is cut into frames and fed to it.
//
// Input: 8 control bytes, then an Annex B stream. Byte 0: bit 0 the coder
// (H.264 or H.265; a change reopens the port), bits 1-2 the play mode.
// Bytes 1-7 are events, each (frame index << 3 | action), run before the
// frame of that index: reset, coder change, mode change, pause, step,
// stop and play, speed and shown part. The stream is cut into access
// units (a frame ends before the first start code after a slice); a frame is
// a key frame when it begins with a parameter set, as the display library
// decides.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VEDAVizozu.h"
#include "VEDAVizozuDefs.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr size_t kControlBytes = 8;

// Reads every byte the engine hands out, so that a short buffer shows.
volatile uint8_t sink;

void onDecode(intptr_t data, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, const void *info,
              void *) {
    // Every sample of every plane the picture record names.
    RyPicture picture;
    std::memcpy(&picture, reinterpret_cast<const void *>(data), sizeof picture);
    const int32_t sampleBytes =
        picture.format >= RY_PICTURE_YUV420P10 && picture.format <= RY_PICTURE_YUV444P10 ? 2 : 1;
    uint8_t sum = 0;
    for (int32_t p = 0; p < picture.planeCount && p < 4; ++p) {
        const RyPicturePlane &plane = picture.planes[p];
        for (int32_t row = 0; row < plane.rows; ++row) {
            const uint8_t *line = plane.data + static_cast<ptrdiff_t>(row) * plane.stride;
            for (int32_t i = 0; i < plane.width * sampleBytes; ++i)
                sum = static_cast<uint8_t>(sum + line[i]);
        }
    }
    RyFrameInfo copy;
    std::memcpy(&copy, info, sizeof copy);
    sink = static_cast<uint8_t>(sum + copy.width);
}

void onDraw(intptr_t, intptr_t value, void *) {
    const auto *picture = reinterpret_cast<const RyDrawPicture *>(value);
    uint8_t sum = 0;
    for (int32_t row = 0; row < picture->height; ++row) {
        const uint8_t *line = static_cast<const uint8_t *>(picture->pixels) +
                              static_cast<ptrdiff_t>(row) * picture->stride;
        sum = static_cast<uint8_t>(sum + line[0] + line[picture->width * 4 - 1]);
    }
    sink = sum;
}

void onMessage(intptr_t, int32_t code, intptr_t, void *) { sink = static_cast<uint8_t>(code); }

class FuzzPort {
public:
    ~FuzzPort() { close(); }

    void open(uint16_t coder) {
        close();
        MediaInfo info{};
        info.videoCoder = coder;
        info.audioCoder = 2;
        info.frameRate = 25;
        if (RY_OpenStream(&info, &handle_) != RY_OK) {
            handle_ = 0;
            return;
        }
        coder_ = coder;
        RY_SetDecodeCallBack(handle_, onDecode, nullptr);
        RY_SetDrawCallBack(handle_, onDraw, nullptr);
        RY_SetMSGCallBack(handle_, onMessage, nullptr);
    }
    void close() {
        if (handle_ != 0) {
            RY_CloseStream(handle_);
            handle_ = 0;
        }
    }

    uint32_t handle() const { return handle_; }
    uint16_t coder() const { return coder_; }

private:
    uint32_t handle_ = 0;
    uint16_t coder_ = 0;
};

FuzzPort &port() {
    static FuzzPort kept;
    return kept;
}

uint16_t otherCoder(uint16_t coder) {
    return coder == RY_CODER_H264 ? RY_CODER_H265 : RY_CODER_H264;
}

bool startsWithParameterSet(uint16_t coder, const uint8_t *data, size_t size) {
    if (size < 6)
        return false;
    return coder == RY_CODER_H264 ? (data[4] & 0x1f) == 7 : (data[4] & 0x7e) == 0x40;
}

bool isSlice(uint16_t coder, uint8_t header) {
    return coder == RY_CODER_H264 ? ((header & 0x1f) >= 1 && (header & 0x1f) <= 5)
                                  : ((header >> 1) & 0x3f) < 32;
}

// Access units as a camera sends them: a new frame starts at the first start
// code after a slice.
std::vector<std::pair<const uint8_t *, size_t>> cutFrames(uint16_t coder, const uint8_t *data,
                                                          size_t size) {
    std::vector<std::pair<const uint8_t *, size_t>> frames;
    size_t begin = 0;
    bool slice = false;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const size_t code = (i > begin && data[i - 1] == 0) ? i - 1 : i;
        if (slice && code > begin) {
            frames.emplace_back(data + begin, code - begin);
            begin = code;
            slice = false;
        }
        slice = slice || isSlice(coder, data[i + 3]);
        i += 2;
    }
    if (begin < size)
        frames.emplace_back(data + begin, size - begin);
    return frames;
}

void runEvent(uint8_t event, int32_t mode) {
    FuzzPort &p = port();
    const uint32_t index = event >> 3;
    switch (event & 7) {
    case 1:
        RY_ResetVideoBuffer(p.handle());
        break;
    case 2:
        p.open(otherCoder(p.coder()));
        RY_Play2(p.handle(), 0, mode);
        break;
    case 3:
        RY_Play2(p.handle(), 0, static_cast<int32_t>(index % 3));
        break;
    case 4:
        RY_Pause(p.handle(), static_cast<int32_t>(index & 1));
        break;
    case 5:
        RY_OneByOne(p.handle());
        break;
    case 6:
        RY_Stop(p.handle());
        RY_Play2(p.handle(), 0, mode);
        break;
    case 7: {
        RY_SetSpeed(p.handle(), static_cast<int32_t>(index % 9) - 4);
        const int32_t rect[4] = {static_cast<int32_t>(index), static_cast<int32_t>(index / 2),
                                 static_cast<int32_t>(index * 9), static_cast<int32_t>(index * 7)};
        RY_ShowRect(p.handle(), (index & 1) != 0 ? rect : nullptr);
        break;
    }
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes) {
        return 0;
    }
    const uint16_t coder = (data[0] & 1) != 0 ? RY_CODER_H265 : RY_CODER_H264;
    const int32_t mode = ((data[0] >> 1) & 3) % 3;
    FuzzPort &p = port();
    if (p.handle() == 0 || p.coder() != coder) {
        p.open(coder);
    }
    RY_Play2(p.handle(), 0, mode);  // playing and not paused, whatever the last input left

    const auto frames = cutFrames(p.coder(), data + kControlBytes, size - kControlBytes);
    uint32_t timestamp = 0;
    for (size_t index = 0; index < frames.size(); ++index) {
        for (size_t e = 1; e < kControlBytes; ++e) {
            if ((data[e] >> 3) == index && (data[e] & 7) != 0) {
                runEvent(data[e], mode);
            }
        }
        MediaInfo info{};
        info.videoCoder = p.coder();
        info.keyFrame =
            startsWithParameterSet(p.coder(), frames[index].first, frames[index].second) ? 1 : 0;
        info.wordA = timestamp += 40;
        RY_InputData(p.handle(), frames[index].first, static_cast<int32_t>(frames[index].second),
                     &info);
    }
    return 0;
}
