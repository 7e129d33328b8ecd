// Decoding deflate blocks one after another, by the rules zlib's inflate keeps, into bytes after
// a known history, or into 16-bit symbols after an unknown 32 KiB window: there a copy reaching
// before the first symbol writes a marker (0x8000 | the byte's index in that window) in place of
// the byte, for a later pass to resolve once the window is known.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/deflate_bits.h"
#include "platform/deflate_huffman.h"

namespace orvane::platform {

/// The size of deflate's window.
inline constexpr std::size_t kDeflateWindow = std::size_t{1} << 15;
/// A symbol at or above this is a marker for byte (symbol & 0x7FFF) of the unknown window.
inline constexpr std::uint16_t kMarker = 0x8000;

/// Where decoded symbols go: `data[0, size)` is what is there already (for bytes, the stream's
/// whole output so far), growing up to `limit` through `store` when one is given.
template <class T>
struct SymbolOutput {
    T* data = nullptr;
    std::size_t size = 0;
    std::size_t room = 0;  ///< allocated
    std::size_t limit = 0; ///< at most this many symbols
    std::vector<T>* store = nullptr;
};

/// Grows out's store (which it must have) to hold at least `wanted` more symbols, or up to its
/// limit when that is nearer: doubling, so that a run of growths costs linear time.
template <class T>
void GrowSymbolOutput(SymbolOutput<T>& out, std::size_t wanted) {
    const std::size_t grown = std::min(
        out.limit, std::max(out.room * 2, out.size + std::min(wanted, out.limit - out.size)));
    out.store->reserve(grown); // exactly: a resize alone may take twice the room
    out.store->resize(grown);
    out.data = out.store->data();
    out.room = grown;
}

struct DecodeResult {
    enum class End {
        Boundary, ///< stopped at a block boundary at or after the stop bit
        Final,    ///< the final block ended
        Error,    ///< damaged data, or the input ended
        Full,     ///< the output would pass its limit
        Clean,    ///< stopped at a block boundary after the asked run of symbols with no marker
    };
    End end = End::Error;
    std::uint64_t endBit = 0; ///< the position reached (Boundary, Final)
};

/// The tables of one decoder, reused from block to block.
class BlockDecoder {
public:
    BlockDecoder();

    /// Decodes the blocks from the reader's position: at least one, then on while the next
    /// starts before `stopBit`, or up to the final block's end. For symbols, with `cleanRun` not
    /// 0, it stops early at the first block boundary after that many symbols with no marker.
    template <class T>
    DecodeResult Run(PieceBits& bits, std::uint64_t stopBit, SymbolOutput<T>& out,
                     std::size_t cleanRun = 0);

private:
    struct Tables {
        HuffmanTable literals, distances;
        bool fixed = false; ///< literals and distances hold the fixed codes
        CodeLengthTable scratch;
        DynamicHeader header;
    };
    std::unique_ptr<Tables> tables_;
};

extern template DecodeResult BlockDecoder::Run(PieceBits&, std::uint64_t,
                                               SymbolOutput<std::uint8_t>&, std::size_t);
extern template DecodeResult BlockDecoder::Run(PieceBits&, std::uint64_t,
                                               SymbolOutput<std::uint16_t>&, std::size_t);

} // namespace orvane::platform
