// AudioMedia.h - audio made by the ffmpeg command when tests run, split into
// the frames a camera sends, its reference decode (libavcodec, then
// libswresample to the device stream's format), raw sound files, and the
// measures the sound tests use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RYDisplay.h"

namespace rytest {

struct AudioClip {
    int coder = RY_AUDIO_CODER_G711A;
    std::vector<std::vector<uint8_t>> frames;  // as fed, one RyInputData each
    std::vector<uint32_t> frameMs;             // each frame's start, ms
    int frameDurationMs = 40;                  // AAC: 1024 samples at the rate
};

// `expression` is an aevalsrc expression of t (seconds), `rate` the rate of
// the encoded sound (8000 for the telephone coders). G.711 and PCM frames
// hold 40 ms; AAC frames one ADTS frame.
AudioClip makeClip(int coder, const std::string &expression, double seconds, int rate = 8000);

// An ADTS stream's frames, one ADTS frame each.
std::vector<std::vector<uint8_t>> splitAdts(const std::vector<uint8_t> &stream);

// The clip's sound as libavcodec decodes it and libswresample turns it into
// RY_SOUND_RATE stereo signed 16-bit, interleaved.
std::vector<int16_t> referenceSound(const AudioClip &clip);

// Decodes captured blocks of a coder (as delivered) to mono 16-bit samples.
std::vector<int16_t> decodeBlocks(int coder, const std::vector<std::vector<uint8_t>> &blocks,
                                  int rate);

std::vector<int16_t> readSamples(const std::string &path);
void writeSamples(const std::string &path, const std::vector<int16_t> &samples);

// A mono tone, signed 16-bit.
std::vector<int16_t> tone(double hz, int rate, double seconds, double amplitude = 0.5);

// The first interleaved-frame offset in `sound` from which the reference's
// frames [from, from + 64) match within `tolerance`; -1 when none does.
long findReference(const std::vector<int16_t> &sound, const std::vector<int16_t> &reference,
                   size_t from, int tolerance);

// Frequency of a mono signal (Hz), from its interpolated zero crossings.
double frequencyOf(const std::vector<int16_t> &mono, int rate, size_t skip = 0);

// Frames (of `channels`) whose absolute value exceeds `floor`.
size_t loudFrames(const std::vector<int16_t> &sound, int channels, int floor = 64);

}  // namespace rytest
