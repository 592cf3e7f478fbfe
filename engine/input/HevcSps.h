// HevcSps.h - whether libavcodec 5.1's H.265 decoder can run an SPS with
// more than one slice thread. Its slice-threaded path reads the state of a
// neighbouring thread for an SPS with the range extension's persistent Rice
// adaptation, state that only a slice with WPP entry points allocates: a
// slice without them (or a dependent slice segment at a row start) in a
// picture with WPP then dereferences a null pointer inside
// avcodec_send_packet. The parser does not report the extension flags, so
// the SPS is walked here to its end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viz {

// `unit` is an SPS NAL unit, its two-byte header first, emulation
// prevention bytes still in. True when the SPS carries extension flags, or
// cannot be read to them the way libavcodec reads it (cut short, out of
// range, or one of the alternative VUI layouts libavcodec retries): then
// only one slice thread is safe.
bool hevcSpsNeedsOneSliceThread(const uint8_t *unit, size_t size);

// The same for every SPS anywhere in an access unit (after a slice too).
bool hevcFrameNeedsOneSliceThread(const uint8_t *data, size_t size);

}  // namespace viz
