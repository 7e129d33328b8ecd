// The prefix codes of deflate blocks: building a decoding table from code lengths by the rules
// zlib's inflate keeps (over-subscribed sets refused; an incomplete set only as one code of one
// bit, and never for the code-length code), and reading a dynamic block's header into its two
// sets of code lengths.
#pragma once

#include <array>
#include <cstdint>

namespace orvane::platform {

/// A decoding table: a first level indexed by the next kRootBits bits, and second levels of a
/// fixed width for the longer codes. An entry holds the code's length in bits 0-4 (0: no code),
/// a second-level flag in bit 5, the second level's width in bits 8-11 and the symbol (or the
/// second level's offset) in bits 16-31.
struct HuffmanTable {
    static constexpr unsigned kRootBits = 10;
    static constexpr std::uint32_t kSub = 0x20;
    std::array<std::uint32_t, (1u << kRootBits) + 288 * 32> entries{};

    /// The entry of the code at the front of `bits` (at least 15 bits valid).
    std::uint32_t Lookup(std::uint64_t bits) const noexcept {
        std::uint32_t e = entries[bits & ((1u << kRootBits) - 1)];
        if (e & kSub) {
            const unsigned width = (e >> 8) & 0xF;
            e = entries[(e >> 16) + ((bits >> kRootBits) & ((1u << width) - 1))];
        }
        return e;
    }
};

enum class CodeKind { CodeLengths, Literals, Distances };

/// Builds `table` from the code lengths of `count` symbols; false where zlib's inflate would
/// refuse the set (for the code-length code, also a set of no codes, which always ends in an
/// error there).
bool BuildHuffmanTable(const std::uint8_t* lengths, unsigned count, CodeKind kind,
                       HuffmanTable& table);

/// The code lengths of a dynamic block's two codes.
struct DynamicHeader {
    unsigned literals = 0;  ///< HLIT + 257
    unsigned distances = 0; ///< HDIST + 1
    std::array<std::uint8_t, 286 + 30> lengths{};
};

/// Reads a dynamic block's header after its three type bits from `bits` (a reader with Refill,
/// Peek, Drop and Get, as PieceBits). False when zlib's inflate would refuse it: too many
/// symbols, a refused code-length code, a bad repeat, or no end-of-block code. The literal and
/// distance sets themselves are checked when their tables are built.
template <class Bits>
bool ReadDynamicHeader(Bits& bits, DynamicHeader& header, HuffmanTable& scratch) {
    header.literals = bits.Get(5) + 257;
    header.distances = bits.Get(5) + 1;
    const unsigned codeLengthCount = bits.Get(4) + 4;
    if (header.literals > 286 || header.distances > 30) {
        return false;
    }
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::uint8_t codeLengths[19] = {};
    bits.Refill();
    for (unsigned k = 0; k < codeLengthCount; ++k) {
        if (k == 14) {
            bits.Refill();
        }
        codeLengths[kOrder[k]] = static_cast<std::uint8_t>(bits.Peek(3));
        bits.Drop(3);
    }
    // The code-length code must be complete: checked first, as a block finder tries it at every
    // bit.
    unsigned kraft = 0; // in units of 2^-7
    for (const std::uint8_t length : codeLengths) {
        kraft += length == 0 ? 0 : 128u >> length;
    }
    if (kraft != 128 || !BuildHuffmanTable(codeLengths, 19, CodeKind::CodeLengths, scratch)) {
        return false;
    }
    const unsigned total = header.literals + header.distances;
    unsigned have = 0;
    while (have < total) {
        bits.Refill();
        const std::uint32_t e = scratch.Lookup(bits.Buffer());
        const unsigned length = e & 0x1F;
        if (length == 0) {
            return false;
        }
        bits.Drop(length);
        const unsigned symbol = e >> 16;
        if (symbol < 16) {
            header.lengths[have++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat = 0;
        if (symbol == 16) {
            if (have == 0) {
                return false;
            }
            value = header.lengths[have - 1];
            repeat = 3 + bits.Peek(2);
            bits.Drop(2);
        } else if (symbol == 17) {
            repeat = 3 + bits.Peek(3);
            bits.Drop(3);
        } else {
            repeat = 11 + bits.Peek(7);
            bits.Drop(7);
        }
        if (have + repeat > total) {
            return false;
        }
        for (unsigned k = 0; k < repeat; ++k) {
            header.lengths[have++] = value;
        }
    }
    return header.lengths[256] != 0;
}

} // namespace orvane::platform
