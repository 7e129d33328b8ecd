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

} // namespace

bool BuildHuffmanTable(const std::uint8_t* lengths, unsigned count, CodeKind kind,
                       HuffmanTable& table) {
    unsigned counts[16] = {};
    for (unsigned s = 0; s < count; ++s) {
        ++counts[lengths[s]];
    }
    unsigned maxLength = 15;
    while (maxLength > 0 && counts[maxLength] == 0) {
        --maxLength;
    }
    constexpr unsigned kRoot = HuffmanTable::kRootBits;
    // A complete set fills every entry of its second levels; only the first level may keep holes.
    std::fill_n(table.entries.begin(), 1u << kRoot, 0u);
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
    if (left > 0 && (kind == CodeKind::CodeLengths || maxLength != 1)) {
        return false; // incomplete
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
            root = (subUsed << 16) | (subWidth << 8) | HuffmanTable::kSub | kRoot;
            subUsed += 1u << subWidth;
        }
        const unsigned base = root >> 16;
        for (unsigned k = reversed >> kRoot; k < (1u << subWidth); k += 1u << (length - kRoot)) {
            table.entries[base + k] = entry;
        }
    }
    return true;
}

} // namespace orvane::platform
