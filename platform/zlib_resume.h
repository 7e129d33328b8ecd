// Going on with zlib's raw inflate from any bit of a deflate stream held in pieces, with the
// bytes before that bit as its window: the fast road for the stretches whose history is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/deflate_decode.h"
#include "platform/inflate_stream.h"

namespace orvane::platform {

/// Inflates from bit `fromBit` with the `windowSize` bytes at `window` as the history (at most
/// 32 KiB; fewer only at the stream's start), up to the first block boundary at or after
/// `stopBit`, or the final block's end, into `out`. Boundary, Final, Error or Full, as
/// BlockDecoder::Run; Error also when zlib cannot be set up.
DecodeResult ResumeWithZlib(std::span<const InflatePiece> pieces, std::uint64_t fromBit,
                            std::uint64_t stopBit, const std::uint8_t* window,
                            std::size_t windowSize, SymbolOutput<std::uint8_t>& out);

} // namespace orvane::platform
