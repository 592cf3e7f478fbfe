// The audio codecs ryplay can feed as they are, by the library's audio coder
// numbers, and AAC packets of MP4 or MKV given the ADTS header a camera's
// AAC carries (libavformat's ADTS muxer writes it; nothing is transcoded).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

// The coder number for a file's audio stream, or 0 when the library has no
// coder for it (G.711, G.726 and PCM at 8 kHz mono, AAC at any rate).
int AudioCoderOf(const AVCodecParameters &par);

// Name of a coder number, for the tool's lines.
std::string AudioCoderName(int coder);

// Prefixes each raw AAC packet with its ADTS header; packets that already
// carry one pass unchanged.
class AdtsWrapper {
public:
    // Null when the muxer cannot be set up (a one-line reason in error).
    static std::unique_ptr<AdtsWrapper> Create(const AVCodecParameters &par, std::string &error);
    ~AdtsWrapper();
    AdtsWrapper(const AdtsWrapper &) = delete;
    AdtsWrapper &operator=(const AdtsWrapper &) = delete;

    bool Wrap(AVPacket &packet, std::vector<uint8_t> &out);

private:
    AdtsWrapper() = default;
    static int Collect(void *opaque, uint8_t *data, int size);
    AVFormatContext *muxer_ = nullptr;
    std::vector<uint8_t> *out_ = nullptr;
};
