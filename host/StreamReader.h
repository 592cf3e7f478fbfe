// Reads a stream file with libavformat and hands out its video access units
// as Annex B data, key frames first with their parameter sets.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "AnnexBUnits.h"
#include "AudioPackets.h"
#include "PictureOrder.h"

struct StreamInfo {
    rycodec::Coding codec = rycodec::Coding::H264;
    std::string codecName;   // "h264" or "hevc"
    std::string formatName;  // the demuxer's name
    int width = 0;
    int height = 0;
    int frameRate = 25;          // whole frames per second, 1..240
    int audioCoder = 0;          // the audio read (Open with audio): its coder number, 0 none
    std::string audioCodecName;  // the file's audio codec, empty without an audio stream
};

struct StreamFrame {
    std::vector<uint8_t> data;  // Annex B
    bool keyFrame = false;
    uint32_t timestampMs = 0;  // presentation time since the stream's start
    int64_t decodeMs = 0;      // decode time since the start, for pacing
    bool audio = false;        // an audio packet of StreamInfo::audioCoder, as the file has it
    bool counted = false;      // the file had no timestamp for it: placed by its picture order
};

class StreamReader {
public:
    // Opens path; on failure returns null and a one-line reason in error.
    // With audio, Next() also hands out the packets of the file's audio
    // stream when the library has a coder for it. formats, when set, is a
    // comma-separated list of the only demuxers allowed (libavformat's
    // format_whitelist).
    static std::unique_ptr<StreamReader> Open(const std::string &path, std::string &error,
                                              bool audio = false, const char *formats = nullptr);
    ~StreamReader();
    StreamReader(const StreamReader &) = delete;
    StreamReader &operator=(const StreamReader &) = delete;

    const StreamInfo &Info() const { return info_; }

    // Hands out each access unit as the file holds it (after the container's
    // Annex B filter) instead of putting parameter sets before every key
    // frame; only the first key frame gets the header's parameter sets first
    // when the file keeps them there (MP4, MKV).
    void KeepFramesAsStored() { asStored_ = true; }

    // 1: frame filled; 0: end of the stream; -1: read error (error set).
    int Next(StreamFrame &frame, std::string &error);

    // Starts again at the stream's beginning, as just opened, without reading
    // the file's header again (which decodes pictures); false, with error
    // set, when the file cannot seek there.
    bool Rewind(std::string &error);

private:
    struct Av;
    StreamReader();
    bool Fill(StreamFrame &frame);
    int Read(StreamFrame &frame, std::string &error);
    int PictureOrderCount(const StreamFrame &frame);
    bool OpenAudio(std::string &error);
    bool FillAudio(StreamFrame &frame);
    std::unique_ptr<Av> av_;
    StreamInfo info_;
    rycodec::ParameterSets sets_{rycodec::Coding::H264};
    int64_t startTs_ = INT64_MIN;
    bool draining_ = false;
    bool asStored_ = false;
    bool headerSetsSent_ = false;
    int64_t frameIndex_ = 0;
    int audioIndex_ = -1;
    std::unique_ptr<AdtsWrapper> adts_;
    // Frames without timestamps wait here until their presentation order is known.
    std::deque<StreamFrame> waiting_;
    PictureOrder order_;
    bool readEnded_ = false;
    std::string readError_;  // the error that ended the reading, told after the waiting frames
};
