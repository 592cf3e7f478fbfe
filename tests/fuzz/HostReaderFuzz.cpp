// The host tool's reader: any file bytes through StreamReader (libavformat
// with the demuxers of the files the tool plays) and the Annex B rewrite of
// every access unit it hands out.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "AnnexBUnits.h"
#include "StreamReader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Raw H.264 and H.265, MP4 (and its kin), MKV and MPEG-TS.
constexpr const char *kToolFormats = "h264,hevc,mov,matroska,mpegts";

volatile size_t sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The reader opens a path: an in-memory file named through /proc.
    const int fd = memfd_create("fuzz-input", 0);
    if (fd < 0) {
        return 0;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string error;
    auto reader = StreamReader::Open(path, error, kToolFormats);
    if (reader) {
        StreamFrame frame;
        for (int frames = 0; frames < 200 && reader->Next(frame, error) == 1; ++frames) {
            const auto units =
                SplitAnnexB(reader->Info().codec, frame.data.data(), frame.data.size());
            size_t total = 0;
            for (const rycodec::NalUnit &unit : units)
                total += unit.size + static_cast<size_t>(unit.type);
            sink = total;
        }
    }
    reader.reset();
    close(fd);
    // The rewrite on its own, on the raw bytes as one access unit.
    const rycodec::Coding codec =
        size > 0 && (data[0] & 1) ? rycodec::Coding::H265 : rycodec::Coding::H264;
    rycodec::ParameterSets sets(codec);
    sets.learn(data, size);
    sink = BuildAccessUnit(codec, data, size, size > 1 && (data[1] & 1), sets).size();
    return 0;
}
