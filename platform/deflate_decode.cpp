#include "platform/deflate_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orvane::platform {

namespace {

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Room for n more symbols, growing the store up to the limit.
template <class T>
[[gnu::noinline]] bool Grow(SymbolOutput<T>& out, std::size_t n) {
    if (out.store == nullptr || out.limit - out.size < n) {
        return false;
    }
    GrowSymbolOutput(out, std::max(n, std::size_t{1} << 16));
    return true;
}
template <class T>
inline bool Reserve(SymbolOutput<T>& out, std::size_t n) {
    return out.room - out.size >= n || Grow(out, n);
}

// Copies `length` symbols from `distance` back to `to` (symbol `size` of `data`, `room` symbols
// allocated there); false when that reaches before the history. Symbols past the copy, within the
// room, may be written too (a later symbol writes them again).
template <class T>
bool Copy(T* data, std::size_t size, std::size_t room, unsigned distance, unsigned length) {
    T* const to = data + size;
    // Whole chunks of 16 bytes where the copy stays that far behind and the room allows.
    constexpr unsigned kChunk = 16 / sizeof(T);
    const bool chunked = distance >= kChunk && room - size >= length + kChunk;
    if constexpr (sizeof(T) == 1) {
        if (distance > size) {
            return false; // too far back
        }
        const T* from = to - distance;
        if (chunked) {
            for (unsigned k = 0; k < length; k += kChunk) {
                std::memcpy(to + k, from + k, 16);
            }
        } else if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            for (unsigned k = 0; k < length; ++k) {
                to[k] = from[k];
            }
        }
    } else {
        // Positions before the first symbol are bytes of the unknown window: markers.
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(size) - distance;
        unsigned k = 0;
        for (; k < length && first + static_cast<std::ptrdiff_t>(k) < 0; ++k) {
            to[k] = static_cast<T>(
                kMarker | static_cast<unsigned>(static_cast<std::ptrdiff_t>(kDeflateWindow) +
                                                first + static_cast<std::ptrdiff_t>(k)));
        }
        if (k == length) {
            return true;
        }
        // The rest from symbols there are.
        const T* const from = data + (first + static_cast<std::ptrdiff_t>(k));
        T* const rest = to + k;
        const unsigned left = length - k;
        if (chunked) {
            for (unsigned j = 0; j < left; j += kChunk) {
                std::memcpy(rest + j, from + j, 16);
            }
        } else {
            for (unsigned j = 0; j < left; ++j) {
                rest[j] = from[j];
            }
        }
    }
    return true;
}

// Just past the last symbol at or above 256 (a marker) among symbols [from, to), or 0 with none:
// scanned from the end, four symbols at a word.
std::size_t MarkerEnd(const std::uint16_t* data, std::size_t from, std::size_t to) {
    constexpr std::uint64_t kHigh = 0xFF00FF00FF00FF00;
    std::size_t k = to;
    for (; k - from >= 4; k -= 4) {
        std::uint64_t word;
        std::memcpy(&word, data + k - 4, 8);
        if ((word & kHigh) != 0) {
            const auto top = static_cast<unsigned>(63 - std::countl_zero(word & kHigh));
            return k - 4 + top / 16 + 1;
        }
    }
    for (; k > from; --k) {
        if (data[k - 1] >= 256) {
            return k;
        }
    }
    return 0;
}

enum class CodesEnd { EndOfBlock, Error, Full };

// The symbols of one block coded with `literals` and `distances`, up to its end-of-block code,
// the reader's position and the output's end held in locals meanwhile: the inner loop.
template <class T>
[[gnu::noinline]] CodesEnd DecodeCodes(PieceBits& reader, const HuffmanTable& literals,
                                       const HuffmanTable& distances, SymbolOutput<T>& out) {
    PieceBits::Local bits(reader);
    T* data = out.data;
    std::size_t size = out.size;
    std::size_t room = out.room;
    const auto ended = [&](CodesEnd end) {
        bits.Sync();
        out.size = size;
        return end;
    };
    // Room for n more symbols, grown as Reserve grows it.
    const auto reserve = [&](std::size_t n) {
        if (room - size >= n) {
            return true;
        }
        out.size = size;
        if (!Grow(out, n)) {
            return false;
        }
        data = out.data;
        room = out.room;
        return true;
    };
    // A literal's entry (or a pair's): taken, false when there is no room for it.
    const auto literal = [&](std::uint32_t e) {
        if ((e & HuffmanTable::kPair) != 0) {
            // Two literals at once where they have room without growing; else the first alone,
            // the second found again next.
            if (room - size >= 2) {
                bits.Drop(e & 63); // bits 5 and 6 clear: the length alone
                data[size] = static_cast<T>((e >> 16) & 0xFF);
                data[size + 1] = static_cast<T>(e >> 24);
                size += 2;
                return true;
            }
            bits.Drop((e >> 8) & 0xF);
        } else {
            bits.Drop(e & 63);
        }
        if (!reserve(1)) {
            return false;
        }
        data[size++] = static_cast<T>((e >> 16) & 0xFF);
        return true;
    };
    const auto isLiteral = [](std::uint32_t e) {
        return (e & HuffmanTable::kPair) != 0 || ((e & 63) != 0 && (e >> 16) < 256);
    };
    for (;;) {
        bits.Refill();
        if (bits.Overrun()) {
            return ended(CodesEnd::Error);
        }
        std::uint32_t e = literals.Lookup(bits.Buffer());
        if (isLiteral(e)) {
            if (!literal(e)) {
                return ended(CodesEnd::Full);
            }
            // A second from the bits at hand (41 at least are left), unless they may hold bits
            // past the stream: then each symbol after its own refill and check.
            if (bits.PastEnd()) {
                continue;
            }
            e = literals.Lookup(bits.Buffer());
            if (isLiteral(e)) {
                if (!literal(e)) {
                    return ended(CodesEnd::Full);
                }
                // And a third (27 at least are left).
                e = literals.Lookup(bits.Buffer());
                if (isLiteral(e)) {
                    if (!literal(e)) {
                        return ended(CodesEnd::Full);
                    }
                    continue;
                }
            }
        }
        const unsigned codeLength = e & 63; // bits 5 and 6 clear here
        if (codeLength == 0) {
            return ended(CodesEnd::Error);
        }
        bits.Drop(codeLength);
        const unsigned symbol = e >> 16;
        if (symbol == 256) {
            return ended(CodesEnd::EndOfBlock);
        }
        if (symbol > 285) {
            return ended(CodesEnd::Error);
        }
        // At most 5 + 15 + 13 bits from here: one refill covers them.
        const unsigned lengthCode = symbol - 257;
        const unsigned length = kLengthBase[lengthCode] + bits.Peek(kLengthExtra[lengthCode]);
        bits.Drop(kLengthExtra[lengthCode]);
        bits.Refill();
        const std::uint32_t d = distances.Lookup(bits.Buffer());
        const unsigned distanceLength = d & 0x1F;
        const unsigned distanceCode = d >> 16;
        if (distanceLength == 0 || distanceCode > 29) {
            return ended(CodesEnd::Error);
        }
        bits.Drop(distanceLength);
        const unsigned distance =
            kDistanceBase[distanceCode] + bits.Peek(kDistanceExtra[distanceCode]);
        bits.Drop(kDistanceExtra[distanceCode]);
        if (!reserve(length)) {
            return ended(CodesEnd::Full);
        }
        if (!Copy(data, size, room, distance, length)) {
            return ended(CodesEnd::Error);
        }
        size += length;
    }
}

} // namespace

// The tables start uncleared (see PrefixTable): built before they are read, the fixed codes only
// once a block has them.
BlockDecoder::BlockDecoder() : tables_(new Tables) {}

template <class T>
DecodeResult BlockDecoder::Run(PieceBits& bits, std::uint64_t stopBit, SymbolOutput<T>& out,
                               std::size_t cleanRun) {
    using End = DecodeResult::End;
    DecodeResult result;
    Tables& t = *tables_;
    bool first = true;
    std::size_t scanned = out.size;
    std::size_t markerEnd = 0; // just past the last marker seen
    for (;;) {
        if (!first && bits.Pos() >= stopBit) {
            result.end = End::Boundary;
            result.endBit = bits.Pos();
            return result;
        }
        if (!first && cleanRun > 0) {
            if constexpr (sizeof(T) > 1) {
                markerEnd = std::max(markerEnd, MarkerEnd(out.data, scanned, out.size));
            }
            scanned = out.size;
            if (out.size - markerEnd >= cleanRun) {
                result.end = End::Clean;
                result.endBit = bits.Pos();
                return result;
            }
        }
        first = false;
        const unsigned head = bits.Get(3);
        const bool final = (head & 1) != 0;
        const unsigned type = head >> 1;
        if (type == 0) {
            bits.Align();
            const unsigned length = bits.Get(16);
            const unsigned check = bits.Get(16);
            if (bits.Overrun() || length != (~check & 0xFFFF)) {
                return result;
            }
            if (!Reserve(out, length)) {
                result.end = End::Full;
                return result;
            }
            if (!bits.CopyBytes(out.data + out.size, length)) {
                return result;
            }
            out.size += length;
        } else if (type == 3) {
            return result;
        } else {
            if (type == 2) {
                t.fixed = false;
                if (!ReadDynamicHeader(bits, t.header, t.scratch) ||
                    !BuildHuffmanTable(t.header.lengths.data(), t.header.literals,
                                       CodeKind::Literals, t.literals) ||
                    !BuildHuffmanTable(t.header.lengths.data() + t.header.literals,
                                       t.header.distances, CodeKind::Distances, t.distances)) {
                    return result;
                }
                PairLiterals(t.literals);
            } else if (!t.fixed) {
                std::uint8_t lengths[288];
                std::fill_n(lengths, 144, 8);
                std::fill_n(lengths + 144, 112, 9);
                std::fill_n(lengths + 256, 24, 7);
                std::fill_n(lengths + 280, 8, 8);
                BuildHuffmanTable(lengths, 288, CodeKind::Literals, t.literals);
                std::fill_n(lengths, 32, 5);
                BuildHuffmanTable(lengths, 32, CodeKind::Distances, t.distances);
                t.fixed = true;
            }
            const CodesEnd codes = DecodeCodes(bits, t.literals, t.distances, out);
            if (codes != CodesEnd::EndOfBlock) {
                if (codes == CodesEnd::Full) {
                    result.end = End::Full;
                }
                return result;
            }
        }
        if (bits.Overrun()) {
            return result;
        }
        if (final) {
            result.end = End::Final;
            result.endBit = bits.Pos();
            return result;
        }
    }
}

template DecodeResult BlockDecoder::Run(PieceBits&, std::uint64_t, SymbolOutput<std::uint8_t>&,
                                        std::size_t);
template DecodeResult BlockDecoder::Run(PieceBits&, std::uint64_t, SymbolOutput<std::uint16_t>&,
                                        std::size_t);

} // namespace orvane::platform
