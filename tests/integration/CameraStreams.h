// CameraStreams.h - streams in the layouts cameras and MPEG-TS sources send
// (delimiters first, an SEI before the parameter sets, three-byte start
// codes, parameter sets only once, B-frames), made by the ffmpeg command when
// the tests run, and the shared streams of other encoders; with the order in
// which libavcodec on its own puts out their pictures.
#pragma once

#include <string>
#include <vector>

#include "TestMedia.h"

namespace rytest {

enum class Layout {
    AsEncoded,     // parameter sets first, behind four-byte start codes
    Delimiters,    // an access-unit delimiter first (the metadata bitstream filter)
    SeiFirst,      // an SEI unit before a key frame's parameter sets
    ThreeByte,     // every start code three bytes long
    SeparateSets,  // a key frame's parameter sets as a frame of their own before it
};

struct CameraSpec {
    int coder = RY_CODER_H264;
    int frames = 40;
    int gop = 10;
    int bframes = 0;
    int frameRate = 25;
    bool setsOnce = false;  // parameter sets in the first frame only
    bool openGop = false;   // H.265: key frames after the first are CRA pictures
    // H.264: the SPS carries no VUI, so it does not say that pictures are
    // reordered (or by how many), as some cameras send B-frames.
    bool unannouncedReorder = false;
    Layout layout = Layout::AsEncoded;
};

// The stream the CameraSpec describes, split into access units, made once
// per process.
const std::vector<MediaFrame> &cameraStream(const CameraSpec &spec);

// A stream of the shared media folder split into access units as they are.
// Empty when the folder does not hold it.
std::vector<MediaFrame> sharedStream(const std::string &file, int coder);

// Indices of the frames whose pictures libavcodec puts out, in output order,
// decoding frames [0, count) of the stream from a fresh decoder and draining
// it at the end. A `primer` (the stream's first frame, for streams that send
// their parameter sets once) is decoded first and its picture not counted.
// `reorder` tells the decoder how many pictures may come reordered before
// the stream does.
std::vector<int> directOrder(const std::vector<MediaFrame> &frames, int coder, size_t count,
                             const MediaFrame *primer = nullptr, int reorder = 0);

std::string layoutName(Layout layout);

}  // namespace rytest
