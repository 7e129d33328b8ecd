// The prefix codes of deflate blocks: building a decoding table from code lengths by the rules
// zlib's inflate keeps (over-subscribed sets refused; an incomplete set only as one code of one
// bit, and never for the code-length code), and reading a dynamic block's header into its two
// sets of code lengths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvane::platform {

/// A decoding table: a first level indexed by the next RootBits bits, and second levels of a
/// fixed width for the longer codes (room for SubEntries of them). An entry holds the code's
/// length in bits 0-4 (0: no code), a second-level flag in bit 7, the second level's width in
/// bits 8-11 and the symbol (or the second level's offset) in bits 16-31; or, after
/// PairLiterals, for two literal codes that fit the first level together, their lengths' sum in
/// bits 0-4, a pair flag in bit 6, the first one's length in bits 8-11, and the two literals in
/// bits 16-23 and 24-31. Entries are written by BuildHuffmanTable before they are read: every one
/// a lookup can reach is set there, so a table starts uncleared.
template <unsigned RootBits, std::size_t SubEntries>
struct PrefixTable {
    static constexpr unsigned kRootBits = RootBits;
    static constexpr std::uint32_t kSub = 0x80;
    static constexpr std::uint32_t kPair = 0x40;
    std::array<std::uint32_t, (std::size_t{1} << RootBits) + SubEntries> entries;

    /// The entry of the code at the front of `bits` (at least 15 bits valid).
    std::uint32_t Lookup(std::uint64_t bits) const noexcept {
        std::uint32_t e = entries[bits & ((1u << kRootBits) - 1)];
        if constexpr (SubEntries > 0) {
            if (e & kSub) {
                const unsigned width = (e >> 8) & 0xF;
                e = entries[(e >> 16) + ((bits >> kRootBits) & ((1u << width) - 1))];
            }
        }
        return e;
    }
};

/// The table of a literal/length or distance code.
using HuffmanTable = PrefixTable<11, 288 * 32>;
/// The table of a code-length code, whose codes are at most 7 bits: one level.
using CodeLengthTable = PrefixTable<7, 0>;

enum class CodeKind { CodeLengths, Literals, Distances };

/// Whether zlib's inflate accepts the code lengths of `count` symbols as a set of `kind`: none
/// over-subscribed, complete (a literal/length or distance set may also be one code of one bit; a
/// distance set may have no codes, valid until a distance is used; a code-length code neither).
bool CodeLengthsAccepted(const std::uint8_t* lengths, unsigned count, CodeKind kind);

/// Builds `table` from the code lengths of `count` symbols; false where CodeLengthsAccepted is
/// (the table is then of no use).
template <class Table>
bool BuildHuffmanTable(const std::uint8_t* lengths, unsigned count, CodeKind kind, Table& table);

extern template bool BuildHuffmanTable(const std::uint8_t*, unsigned, CodeKind, HuffmanTable&);
extern template bool BuildHuffmanTable(const std::uint8_t*, unsigned, CodeKind, CodeLengthTable&);

/// Turns the first-level entries of a literal/length table whose bits hold two literal codes
/// whole into entries of both (see PrefixTable), for a decoder to take two literals at a lookup.
void PairLiterals(HuffmanTable& table);

/// The code lengths of a dynamic block's two codes.
struct DynamicHeader {
    unsigned literals = 0;  ///< HLIT + 257
    unsigned distances = 0; ///< HDIST + 1
    std::array<std::uint8_t, 286 + 30> lengths{};
};

/// Reads a dynamic block's header after its three type bits from `bits` (a reader with Refill,
/// Peek, Drop and Get, as PieceBits). False when zlib's inflate would refuse it: too many
/// symbols, a refused code-length code, a bad repeat, no end-of-block code, or a literal or
/// distance set over-subscribed (seen as soon as it is, since a block finder tries headers of
/// noise). Whether those sets are complete is checked when their tables are built.
template <class Bits>
bool ReadDynamicHeader(Bits& bits, DynamicHeader& header, CodeLengthTable& scratch) {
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
    // The space the literal and distance codes take so far, in units of 2^-15: past 1, the set
    // is over-subscribed.
    constexpr std::uint32_t kWhole = 1u << 15;
    std::uint32_t space[2] = {0, 0};
    const auto add = [&](std::uint8_t length) {
        std::uint32_t& used = space[have < header.literals ? 0 : 1];
        header.lengths[have++] = length;
        used += length == 0 ? 0 : kWhole >> length;
        return used <= kWhole;
    };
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
            if (!add(static_cast<std::uint8_t>(symbol))) {
                return false;
            }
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
            if (!add(value)) {
                return false;
            }
        }
    }
    return header.lengths[256] != 0;
}

} // namespace orvane::platform
