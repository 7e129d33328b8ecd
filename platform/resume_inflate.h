// Going on with the fast inflater from any bit of a deflate stream held in pieces, with the bytes
// before that bit as its window, up to a block start that another part guessed: the road for the
// stretches whose history is known. Built over ISA-L where it is the bound inflater (ISA-L's
// raw inflate primed with the leftover bits of the first byte, its dictionary set to the window),
// over zlib's raw inflate elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/deflate_decode.h"
#include "platform/inflate_stream.h"

namespace orvane::platform {

/// Where a resumed run may end: block starts guessed by the parts after it, in ascending order.
class ResumeStops {
public:
    virtual ~ResumeStops() = default;
    /// No stop lies before this bit: the run goes on at least to there without asking for one.
    virtual std::uint64_t Floor() const = 0;
    /// The next stop, past the ones before; nullopt once there is none.
    virtual std::optional<std::uint64_t> Next() = 0;
};

/// Inflates from bit `fromBit` with the `windowSize` bytes at `window` as the history (at most
/// 32 KiB; fewer only at the stream's start), into `out`, up to the first of `stops` (those past
/// fromBit) that the stream reaches at a block boundary, or with no such stop the final block's
/// end. Boundary (endBit: that stop), Final, Error or Full, as BlockDecoder::Run; Error also when
/// the inflater cannot be set up.
DecodeResult ResumeInflate(std::span<const InflatePiece> pieces, std::uint64_t fromBit,
                           ResumeStops& stops, const std::uint8_t* window, std::size_t windowSize,
                           SymbolOutput<std::uint8_t>& out);

/// The Adler-32 value of `size` bytes at `data` following the value `adler` of what came before,
/// by the same library's routine: ISA-L's or zlib's, each faster than the plain sum.
std::uint32_t ResumeAdler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

} // namespace orvane::platform
