// NAL units of Annex B access units, and the rewrite that makes every key
// frame begin with its parameter sets behind a four-byte start code: the
// display library recognises a key frame by the byte after that start code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class VideoCodec { H264, H265 };

struct NalUnit {
    const uint8_t *data;  // first byte of the NAL header, after the start code
    size_t size;
};

// The NAL units of an Annex B buffer, in order, without start codes and
// trailing zero bytes. Empty when the buffer holds no start code.
std::vector<NalUnit> SplitAnnexB(const uint8_t *data, size_t size);

// NAL unit type of a unit (the low 5 bits for H.264, bits 1-6 for H.265).
int NalType(VideoCodec codec, const NalUnit &unit);

// The type a key frame must begin with: SPS (H.264) or VPS (H.265).
int StreamStartType(VideoCodec codec);

// The latest parameter sets seen in the stream (VPS, SPS, PPS by type).
class ParameterSets {
public:
    explicit ParameterSets(VideoCodec codec);

    // Takes the parameter sets of the units; a type seen replaces the ones
    // kept of that type.
    void Learn(const std::vector<NalUnit> &units);
    bool HasStreamStart() const;
    // Appends the kept sets in the order VPS, SPS, PPS, each behind a
    // four-byte start code.
    void AppendTo(std::vector<uint8_t> &out) const;

private:
    int Slot(int type) const;  // 0..2, or -1 for no parameter set
    VideoCodec codec_;
    std::vector<std::vector<uint8_t>> kept_[3];
};

// The bytes to feed for one access unit: every unit behind a four-byte start
// code; a key frame that does not begin with SPS/VPS gets the kept parameter
// sets first (its own ones, if it carries some, are moved there). Data
// without any start code comes back unchanged.
std::vector<uint8_t> BuildAccessUnit(VideoCodec codec, const uint8_t *data, size_t size,
                                     bool keyFrame, ParameterSets &sets);
