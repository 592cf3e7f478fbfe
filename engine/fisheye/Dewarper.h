// Dewarper.h - applies a DewarpMap: each output pixel is a bilinear sample
// of the fisheye picture at the position interpolated from the map's grid.
// Works on 8-bit planes (Y, or U and V together) or 32-bit BGRX pixels, in
// fixed point along each row (positions to 1/128 pixel across and 1/256
// down), so the inner loop has no float and no trigonometry.
#pragma once

#include <cstdint>

#include "engine/fisheye/DewarpMap.h"

namespace viz {

struct PlaneView {
    const uint8_t *data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

struct PlaneTarget {
    uint8_t *data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// The share of a plane one thread makes: every parts-th row of cells from
// row `part` on, so that the threads' shares cost about the same.
struct Band {
    int part = 0;
    int parts = 1;
};

// Which inner loop samples: the fastest this processor runs, or the plain
// one every processor has. Both give the same pixels.
enum class SamplerPath { Fastest, Plain };

// Samples `source` into `target` along the map. `shift` is 0 for a plane at
// the map's resolution and 1 for a chroma plane of half width and height;
// pixels whose position lies outside the source get `black`.
void dewarpPlane8(const DewarpMap &map, const PlaneView &source, const PlaneTarget &target,
                  int shift, uint8_t black, Band band = {},
                  SamplerPath path = SamplerPath::Fastest);

// Both chroma planes of a 4:2:0 picture (half the map's width and height)
// at once, as dewarpPlane8 gives them one by one; planes of the same size
// and stride share the positions and weights.
void dewarpChroma8(const DewarpMap &map, const PlaneView &u, const PlaneView &v,
                   const PlaneTarget &uOut, const PlaneTarget &vOut, uint8_t black, Band band = {},
                   SamplerPath path = SamplerPath::Fastest);

// The same for 32-bit pixels (B, G, R, X), black being 0.
void dewarpPlane32(const DewarpMap &map, const PlaneView &source, const PlaneTarget &target,
                   Band band = {}, SamplerPath path = SamplerPath::Fastest);

}  // namespace viz
