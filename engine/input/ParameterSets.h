// ParameterSets.h - the last parameter sets a port received, so that a key
// frame sent without them (streams that send them once, at the start) can
// still start the decoder after a reset, a corruption or a reopen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/input/AnnexBUnits.h"

namespace viz {

class ParameterSets {
public:
    explicit ParameterSets(NalCoding coding) : coding_(coding) {}

    // Keeps the parameter sets before the frame's first slice; each kind the
    // frame carries replaces the kept ones of that kind.
    void learn(const uint8_t *data, size_t size);

    // Every kind the coding needs has been received.
    bool complete() const {
        return (kinds_ & requiredParameterSets(coding_)) == requiredParameterSets(coding_);
    }

    // The kept sets (VPS, SPS, PPS), each behind a four-byte start code.
    void appendTo(std::vector<uint8_t> &out) const;
    size_t bytes() const;

private:
    NalCoding coding_;
    unsigned kinds_ = 0;
    std::vector<std::vector<uint8_t>> kept_[3];  // by kind: VPS, SPS, PPS
};

}  // namespace viz
