#include "platform/deflate_huffman.h"

#include <algorithm>

namespace orvane::platform {

namespace {

unsigned Reverse(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned k = 0; k < length; ++k) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// The number of codes of each length, and the longest.
unsigned CountLengths(const std::uint8_t* lengths, unsigned count, unsigned (&counts)[16]) {
    std::fill_n(counts, 16, 0u);
    for (unsigned s = 0; s < count; ++s) {
        ++counts[lengths[s]];
    }
    unsigned maxLength = 15;
    while (maxLength > 0 && counts[maxLength] == 0) {
        --maxLength;
    }
    return maxLength;
}

// zlib's inflate's rule over the counts of each length.
bool CountsAccepted(const unsigned (&counts)[16], unsigned maxLength, CodeKind kind) {
    if (maxLength == 0) {
        // No codes: the literal set then lacks its end-of-block code (refused before); a
        // distance set of none is valid until a distance is used.
        return kind == CodeKind::Distances;
    }
    int left = 1;
    for (unsigned length = 1; length <= 15; ++length) {
        left = left * 2 - static_cast<int>(counts[length]);
        if (left < 0) {
            return false; // over-subscribed
        }
    }
    // Incomplete: only one code of one bit, and never for the code-length code.
    return left == 0 || (kind != CodeKind::CodeLengths && maxLength == 1);
}

} // namespace

bool CodeLengthsAccepted(const std::uint8_t* lengths, unsigned count, CodeKind kind) {
    unsigned counts[16];
    const unsigned maxLength = CountLengths(lengths, count, counts);
    return CountsAccepted(counts, maxLength, kind);
}

template <class Table>
bool BuildHuffmanTable(const std::uint8_t* lengths, unsigned count, CodeKind kind, Table& table) {
    unsigned counts[16];
    const unsigned maxLength = CountLengths(lengths, count, counts);
    constexpr unsigned kRoot = Table::kRootBits;
    // A complete set fills every entry of its second levels; only the first level may keep holes.
    std::fill_n(table.entries.begin(), 1u << kRoot, 0u);
    if (!CountsAccepted(counts, maxLength, kind)) {
        return false;
    }
    if (maxLength == 0) {
        return true;
    }
    if (maxLength > kRoot && table.entries.size() == (std::size_t{1} << kRoot)) {
        return false; // a one-level table holds no longer codes (never asked: see its users)
    }
    unsigned next[16] = {};
    unsigned code = 0;
    counts[0] = 0;
    for (unsigned length = 1; length <= 15; ++length) {
        code = (code + counts[length - 1]) << 1;
        next[length] = code;
    }
    const unsigned subWidth = maxLength > kRoot ? maxLength - kRoot : 0;
    unsigned subUsed = 1u << kRoot;
    for (unsigned s = 0; s < count; ++s) {
        const unsigned length = lengths[s];
        if (length == 0) {
            continue;
        }
        const unsigned reversed = Reverse(next[length]++, length);
        const std::uint32_t entry = (static_cast<std::uint32_t>(s) << 16) | length;
        if (length <= kRoot) {
            for (unsigned k = reversed; k < (1u << kRoot); k += 1u << length) {
                table.entries[k] = entry;
            }
            continue;
        }
        const unsigned prefix = reversed & ((1u << kRoot) - 1);
        std::uint32_t& root = table.entries[prefix];
        if (root == 0) {
            root = (subUsed << 16) | (subWidth << 8) | Table::kSub | kRoot;
            subUsed += 1u << subWidth;
        }
        const unsigned base = root >> 16;
        for (unsigned k = reversed >> kRoot; k < (1u << subWidth); k += 1u << (length - kRoot)) {
            table.entries[base + k] = entry;
        }
    }
    return true;
}

void PairLiterals(HuffmanTable& table) {
    constexpr unsigned kRoot = HuffmanTable::kRootBits;
    // From the last entry down: the second code's entry, at a lower index (or the same, for
    // index 0), is read before it is paired itself.
    for (unsigned i = (1u << kRoot); i-- > 0;) {
        const std::uint32_t first = table.entries[i];
        const unsigned firstLength = first & 0x1F;
        if ((first & HuffmanTable::kSub) != 0 || firstLength == 0 || (first >> 16) >= 256) {
            continue;
        }
        const std::uint32_t second = table.entries[i >> firstLength];
        const unsigned secondLength = second & 0x1F;
        if ((second & HuffmanTable::kSub) != 0 || secondLength == 0 ||
            firstLength + secondLength > kRoot || (second >> 16) >= 256) {
            continue;
        }
        table.entries[i] = ((second >> 16) << 24) | ((first >> 16) << 16) | (firstLength << 8) |
                           HuffmanTable::kPair | (firstLength + secondLength);
    }
}

template bool BuildHuffmanTable(const std::uint8_t*, unsigned, CodeKind, HuffmanTable&);
template bool BuildHuffmanTable(const std::uint8_t*, unsigned, CodeKind, CodeLengthTable&);

} // namespace orvane::platform
