// Finding where a deflate block starts in the middle of a stream, by trial: a dynamic block's
// header whose code-length code and both codes are sets zlib's inflate accepts, or a stored
// block's LEN/NLEN pair after zero padding. Fixed-code blocks have too little header to be told
// from noise and are not looked for. A non-final block only: a guess is checked later by
// decoding from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane::platform {

/// The first bit in [fromBit, toBit) of `bytes` where a block plausibly starts, if any. Bits past
/// the end of `bytes` read as zero.
std::optional<std::uint64_t> FindBlockStart(std::span<const std::uint8_t> bytes,
                                            std::uint64_t fromBit, std::uint64_t toBit);

/// FindBlockStart's scalar twin: the same rule tried at every bit in turn, with no word-wide
/// filter before it. The same answer, only slower; kept for the tests to hold the filter to.
std::optional<std::uint64_t> FindBlockStartBitByBit(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t fromBit, std::uint64_t toBit);

class PieceBits;

/// The first plausible block start in [fromBit, toBit) of the stream `bits` reads (bit offsets of
/// the stream), searched by FindBlockStart over stretches of 64 KiB copied out of the pieces into
/// `scan` (resized as needed, so that it can be kept from search to search), each with room after
/// it for a header that starts near its end.
std::optional<std::uint64_t> FindBlockStartInPieces(PieceBits& bits,
                                                    std::vector<std::uint8_t>& scan,
                                                    std::uint64_t fromBit, std::uint64_t toBit);

} // namespace orvane::platform
