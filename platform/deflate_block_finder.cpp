#include "platform/deflate_block_finder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/deflate_bits.h"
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
        if (count_ <= 56 && next_ + 8 <= bytes_.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes_.data() + next_, 8);
            buf_ |= word << count_;
            const unsigned take = (63 - count_) >> 3;
            next_ += take;
            count_ += take * 8;
            return;
        }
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
    if (byte + 16 <= bytes.size()) {
        std::memcpy(raw, bytes.data() + byte, 16);
    } else if (byte < bytes.size()) {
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

// The rule at one bit: the block start it gives there (the bit itself, or for a stored block the
// byte boundary a few bits on where the header is taken to be), if any.
class Trial {
public:
    explicit Trial(std::span<const std::uint8_t> bytes) : bytes_(bytes), reader_(bytes) {}

    std::optional<std::uint64_t> At(std::uint64_t bit) {
        const std::uint64_t bits = Window64(bytes_, bit);
        if ((bits & 1) != 0) {
            return std::nullopt; // final blocks are not guessed
        }
        const unsigned type = (bits >> 1) & 3;
        if (type == 0) {
            // 00 FF FF 00 00, an empty header byte and a block of 65535 bytes, reads as a block
            // of 65280 from a few bits earlier: the header in the byte of LEN is taken first.
            const unsigned shift = static_cast<unsigned>(bit % 8);
            const std::uint64_t lengthByte = (bit + 3 + (8 - (shift + 3) % 8) % 8) / 8;
            if (StoredAt(bits, shift) && !StoredAt(Window64(bytes_, lengthByte * 8), 0)) {
                // Zero bits before a header read as a header too: after stored data, which ends
                // at a byte boundary, the block starts at the byte before LEN when that is zero.
                const std::uint64_t headerByte = lengthByte - 1;
                if (bit < headerByte * 8 && headerByte < bytes_.size() && bytes_[headerByte] == 0) {
                    return headerByte * 8;
                }
                return bit;
            }
            return std::nullopt;
        }
        // HLIT at most 29, HDIST at most 29.
        if (type != 2 || ((bits >> 3) & 0x1F) > 29 || ((bits >> 8) & 0x1F) > 29 ||
            !CodeLengthCodeComplete(Window64(bytes_, bit + 13))) {
            return std::nullopt;
        }
        reader_.Seek(bit + 3);
        if (ReadDynamicHeader(reader_, header_, scratch_) &&
            CodeLengthsAccepted(header_.lengths.data(), header_.literals, CodeKind::Literals) &&
            CodeLengthsAccepted(header_.lengths.data() + header_.literals, header_.distances,
                                CodeKind::Distances)) {
            return bit;
        }
        return std::nullopt;
    }

private:
    std::span<const std::uint8_t> bytes_;
    SpanBits reader_;
    CodeLengthTable scratch_;
    DynamicHeader header_;
};

// Whether some byte of v is zero.
constexpr bool HasZeroByte(std::uint64_t v) {
    return ((v - 0x0101010101010101) & ~v & 0x8080808080808080) != 0;
}

// Of the 64 bits from `bit`, those a stored block's header could start at, by its LEN and NLEN
// alone: the bits whose LEN byte (the first whole byte after three header bits) starts a LEN/NLEN
// pair. A superset of the stored starts: the header and padding bits are left to the full rule.
std::uint64_t StoredCandidates(std::span<const std::uint8_t> bytes, std::uint64_t bit) {
    // The LEN bytes of bits bit .. bit + 63: first .. first + 8 at most; their pairs end by +11.
    const std::uint64_t first = (bit + 10) / 8;
    std::uint8_t raw[16] = {};
    if (first + 16 <= bytes.size()) {
        std::memcpy(raw, bytes.data() + first, 16);
    } else if (first < bytes.size()) {
        std::memcpy(raw, bytes.data() + first, static_cast<std::size_t>(bytes.size() - first));
    }
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, raw, 8);
    std::memcpy(&b, raw + 2, 8);
    // A zero byte j of ~(a ^ b) | its next: bytes j, j + 1 of LEN the complement of NLEN's (for
    // j = 7, byte 7 alone: a superset); j = 8 apart.
    const std::uint64_t same = ~(a ^ b);
    if (!HasZeroByte(same | (same >> 8)) &&
        ((raw[8] ^ raw[10]) != 0xFF || (raw[9] ^ raw[11]) != 0xFF)) {
        return 0;
    }
    std::uint64_t mask = 0;
    for (unsigned j = 0; j <= 8; ++j) {
        if ((raw[j] ^ raw[j + 2]) != 0xFF || (raw[j + 1] ^ raw[j + 3]) != 0xFF) {
            continue;
        }
        // The bits whose LEN byte is first + j: 8 (first + j) - 10 .. 8 (first + j) - 3.
        const auto low =
            static_cast<std::int64_t>(8 * (first + j)) - 10 - static_cast<std::int64_t>(bit);
        const std::int64_t high = low + 7;
        for (std::int64_t i = std::max<std::int64_t>(low, 0); i <= std::min<std::int64_t>(high, 63);
             ++i) {
            mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
}

// The 192 bits from a bit, to read any 64 of them from.
class Window192 {
public:
    Window192(std::span<const std::uint8_t> bytes, std::uint64_t bit)
        : words_{Window64(bytes, bit), Window64(bytes, bit + 64), Window64(bytes, bit + 128)} {}
    /// Bits [at, at + 64), at below 128.
    std::uint64_t At(unsigned at) const noexcept {
        const unsigned word = at / 64;
        const unsigned shift = at % 64;
        return shift == 0 ? words_[word]
                          : (words_[word] >> shift) | (words_[word + 1] << (64 - shift));
    }

private:
    std::uint64_t words_[3];
};

// Of the 64 bits from `bit` (`window` the bits from there), those where a non-final dynamic
// header with HLIT and HDIST at most 29 could start, and those where a stored block's could:
// word-wide, bit k of each term standing for the header at bit + k.
struct Candidates {
    std::uint64_t dynamic = 0;
    std::uint64_t stored = 0;
};
Candidates CandidatesAt(std::span<const std::uint8_t> bytes, std::uint64_t bit,
                        const Window192& window) {
    std::uint64_t at[13];
    for (unsigned s = 0; s < 13; ++s) {
        at[s] = window.At(s);
    }
    const std::uint64_t notFinal = ~at[0];
    Candidates c;
    // BTYPE 2 (bits 1, 2: 0, 1); HLIT and HDIST past 29 have their four high bits set.
    c.dynamic = notFinal & ~at[1] & at[2] & ~(at[4] & at[5] & at[6] & at[7]) &
                ~(at[9] & at[10] & at[11] & at[12]);
    c.stored = notFinal & ~at[1] & ~at[2];
    if (c.stored != 0) {
        c.stored &= StoredCandidates(bytes, bit);
    }
    return c;
}

} // namespace

std::optional<std::uint64_t> FindBlockStart(std::span<const std::uint8_t> bytes,
                                            std::uint64_t fromBit, std::uint64_t toBit) {
    Trial trial(bytes);
    for (std::uint64_t bit = fromBit; bit < toBit; bit += 64) {
        const Window192 window(bytes, bit);
        Candidates c = CandidatesAt(bytes, bit, window);
        std::uint64_t candidates = c.dynamic | c.stored;
        if (toBit - bit < 64) {
            candidates &= (std::uint64_t{1} << (toBit - bit)) - 1;
        }
        while (candidates != 0) {
            const auto k = static_cast<unsigned>(std::countr_zero(candidates));
            candidates &= candidates - 1;
            // A dynamic header's code-length code checked here first, from the window at hand:
            // the rule's own first test after HDIST.
            if ((c.dynamic >> k & 1) != 0 && !CodeLengthCodeComplete(window.At(k + 13))) {
                continue;
            }
            if (const std::optional<std::uint64_t> start = trial.At(bit + k)) {
                return start;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> FindBlockStartBitByBit(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t fromBit, std::uint64_t toBit) {
    Trial trial(bytes);
    for (std::uint64_t bit = fromBit; bit < toBit; ++bit) {
        if (const std::optional<std::uint64_t> start = trial.At(bit)) {
            return start;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> FindBlockStartInPieces(PieceBits& bits,
                                                    std::vector<std::uint8_t>& scan,
                                                    std::uint64_t from, std::uint64_t to) {
    // The finder reads this much at a time, with room after it for a header that starts near
    // its end.
    constexpr std::size_t kScanBytes = std::size_t{64} << 10;
    constexpr std::size_t kScanMargin = 1024;
    const std::uint64_t totalBits = bits.TotalBytes() * 8;
    to = std::min(to, totalBits);
    scan.resize(kScanBytes + kScanMargin);
    while (from < to) {
        const std::uint64_t firstByte = from / 8;
        const std::uint64_t scanEnd = std::min(to, (firstByte + kScanBytes) * 8);
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(kScanBytes + kScanMargin, bits.TotalBytes() - firstByte));
        bits.Seek(firstByte * 8);
        bits.CopyBytes(scan.data(), take);
        const std::optional<std::uint64_t> found =
            FindBlockStart({scan.data(), take}, from - firstByte * 8, scanEnd - firstByte * 8);
        if (found) {
            return *found + firstByte * 8;
        }
        from = scanEnd;
    }
    return std::nullopt;
}

} // namespace orvane::platform
