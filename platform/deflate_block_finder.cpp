#include "platform/deflate_block_finder.h"

#include <array>
#include <cstring>

#include "platform/deflate_huffman.h"

namespace orvane::platform {

namespace {

// Bits of a contiguous buffer, zero past its end.
class SpanBits {
public:
    explicit SpanBits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    void Seek(std::uint64_t bit) {
        next_ = bit / 8;
        buf_ = 0;
        count_ = 0;
        Refill();
        Drop(static_cast<unsigned>(bit % 8));
    }
    void Refill() {
        while (count_ <= 56) {
            const std::uint64_t byte = next_ < bytes_.size() ? bytes_[next_] : 0;
            buf_ |= byte << count_;
            count_ += 8;
            ++next_;
        }
    }
    std::uint32_t Peek(unsigned n) const noexcept {
        return static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
    }
    std::uint64_t Buffer() const noexcept { return buf_; }
    void Drop(unsigned n) noexcept {
        buf_ >>= n;
        count_ -= n;
    }
    std::uint32_t Get(unsigned n) {
        Refill();
        const std::uint32_t v = Peek(n);
        Drop(n);
        return v;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t next_ = 0;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
};

// The 64 bits from `bit` on.
std::uint64_t Window64(std::span<const std::uint8_t> bytes, std::uint64_t bit) {
    const std::uint64_t byte = bit / 8;
    std::uint8_t raw[16] = {};
    if (byte < bytes.size()) {
        std::memcpy(raw, bytes.data() + byte,
                    static_cast<std::size_t>(std::min<std::uint64_t>(16, bytes.size() - byte)));
    }
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, raw, 8);
    std::memcpy(&high, raw + 8, 8);
    const unsigned shift = static_cast<unsigned>(bit % 8);
    return shift == 0 ? low : (low >> shift) | (high << (64 - shift));
}

// The Kraft sums, in units of 2^-7, of four 3-bit code lengths of a code-length code.
constexpr std::array<std::uint16_t, 4096> kKraftOfFour = [] {
    std::array<std::uint16_t, 4096> sums{};
    for (unsigned v = 0; v < 4096; ++v) {
        unsigned sum = 0;
        for (unsigned j = 0; j < 4; ++j) {
            const unsigned length = (v >> (3 * j)) & 7;
            sum += length == 0 ? 0 : 128u >> length;
        }
        sums[v] = static_cast<std::uint16_t>(sum);
    }
    return sums;
}();

// Whether the code-length code of a dynamic header whose 64 bits from its fourteenth on
// (HCLEN, then the code lengths) are `bits` is complete, as zlib requires: the first test a
// header at a bit must pass, checked without reading the header.
bool CodeLengthCodeComplete(std::uint64_t bits) {
    const unsigned count = static_cast<unsigned>(bits & 0xF) + 4;
    const std::uint64_t lengths = (bits >> 4) & ((std::uint64_t{1} << (3 * count)) - 1);
    const unsigned kraft = kKraftOfFour[lengths & 0xFFF] + kKraftOfFour[(lengths >> 12) & 0xFFF] +
                           kKraftOfFour[(lengths >> 24) & 0xFFF] +
                           kKraftOfFour[(lengths >> 36) & 0xFFF] +
                           kKraftOfFour[(lengths >> 48) & 0xFFF];
    return kraft == 128;
}

bool StoredAt(std::uint64_t bits, unsigned shift) {
    // Three header bits, zero padding to the byte boundary, LEN, NLEN.
    const unsigned pad = (8 - (shift + 3) % 8) % 8;
    if (((bits >> 3) & ((1u << pad) - 1)) != 0) {
        return false;
    }
    const std::uint64_t lengths = bits >> (3 + pad);
    return ((lengths ^ (lengths >> 16)) & 0xFFFF) == 0xFFFF;
}

} // namespace

std::optional<std::uint64_t> FindBlockStart(std::span<const std::uint8_t> bytes,
                                            std::uint64_t fromBit, std::uint64_t toBit) {
    SpanBits reader(bytes);
    HuffmanTable scratch;
    HuffmanTable codes;
    DynamicHeader header;
    for (std::uint64_t bit = fromBit; bit < toBit; ++bit) {
        const std::uint64_t bits = Window64(bytes, bit);
        if ((bits & 1) != 0) {
            continue; // final blocks are not guessed
        }
        const unsigned type = (bits >> 1) & 3;
        if (type == 0) {
            // 00 FF FF 00 00, an empty header byte and a block of 65535 bytes, reads as a block
            // of 65280 from a few bits earlier: the header in the byte of LEN is taken first.
            const unsigned shift = static_cast<unsigned>(bit % 8);
            const std::uint64_t lengthByte = (bit + 3 + (8 - (shift + 3) % 8) % 8) / 8;
            if (StoredAt(bits, shift) && !StoredAt(Window64(bytes, lengthByte * 8), 0)) {
                // Zero bits before a header read as a header too: after stored data, which ends
                // at a byte boundary, the block starts at the byte before LEN when that is zero.
                const std::uint64_t headerByte = lengthByte - 1;
                if (bit < headerByte * 8 && headerByte < bytes.size() && bytes[headerByte] == 0) {
                    return headerByte * 8;
                }
                return bit;
            }
            continue;
        }
        // HLIT at most 29, HDIST at most 29.
        if (type != 2 || ((bits >> 3) & 0x1F) > 29 || ((bits >> 8) & 0x1F) > 29 ||
            !CodeLengthCodeComplete(Window64(bytes, bit + 13))) {
            continue;
        }
        reader.Seek(bit + 3);
        if (ReadDynamicHeader(reader, header, scratch) &&
            BuildHuffmanTable(header.lengths.data(), header.literals, CodeKind::Literals, codes) &&
            BuildHuffmanTable(header.lengths.data() + header.literals, header.distances,
                              CodeKind::Distances, codes)) {
            return bit;
        }
    }
    return std::nullopt;
}

} // namespace orvane::platform
