// AdtsMuxer.h - raw AAC packets given their ADTS header by libavformat's
// ADTS muxer, written to memory: the form our AAC coder takes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

namespace viz {

class AdtsMuxer {
public:
    // Null when the stream's configuration cannot go into an ADTS header.
    static std::unique_ptr<AdtsMuxer> create(const AVCodecParameters &par);
    ~AdtsMuxer();
    AdtsMuxer(const AdtsMuxer &) = delete;
    AdtsMuxer &operator=(const AdtsMuxer &) = delete;

    // `packet` with its header into `frame` (replaced); false on failure.
    // The packet itself is left as it was.
    bool wrap(const AVPacket &packet, std::vector<uint8_t> &frame);

private:
    AdtsMuxer() = default;
    static int collect(void *opaque, uint8_t *data, int size);

    AVFormatContext *muxer_ = nullptr;
    AVPacket *copy_ = nullptr;
    std::vector<uint8_t> *out_ = nullptr;  // where collect() appends
    int64_t next_ = 0;
};

}  // namespace viz
