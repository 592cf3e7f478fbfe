// The units of Annex B access units as a list, and the rewrite that makes
// every key frame begin with its parameter sets behind a four-byte start
// code: the display library recognises a key frame by the byte after that
// start code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/AnnexB.h"
#include "codec/ParameterSets.h"

// The units of an Annex B buffer, in order, without start codes and
// trailing zero bytes; empty units are left out. Empty when the buffer holds
// no start code.
std::vector<rycodec::NalUnit> SplitAnnexB(rycodec::Coding coding, const uint8_t *data, size_t size);

// The bytes to feed for one access unit: every unit behind a four-byte start
// code; a key frame that does not begin with SPS/VPS gets the kept parameter
// sets first (its own ones, if it carries some, are moved there). Data
// without any start code comes back unchanged.
std::vector<uint8_t> BuildAccessUnit(rycodec::Coding coding, const uint8_t *data, size_t size,
                                     bool keyFrame, rycodec::ParameterSets &sets);
