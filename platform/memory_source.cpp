/*
 * Copies runs of bytes from a buffer in memory, from a position that both reads share.
 */
#include <algorithm>
#include <cstring>

#include "platform/file.h"

namespace orvane::platform {

void MemorySource::Read(std::uint8_t* dst, std::size_t n) {
    const std::int64_t length = Length();
    std::size_t copied = 0;
    if (position_ < length) {
        copied = static_cast<std::size_t>(
            std::min<std::int64_t>(length - position_, static_cast<std::int64_t>(n)));
        std::memcpy(dst, bytes_.data() + position_, copied);
    }
    std::fill(dst + copied, dst + n, std::uint8_t{0});
    // Moves by all of n, even past the end: reading 4 at position 8 of 10 copies 2, zeroes 2 and
    // leaves 12.
    position_ += static_cast<std::int64_t>(n);
}

void MemorySource::ReadInto(Bytes& out, std::size_t n) {
    const std::int64_t length = Length();
    // The position is tested first, as a negative difference would become a huge size_t.
    if (position_ <= length && n <= static_cast<std::size_t>(length - position_)) {
        const std::uint8_t* from = bytes_.data() + position_;
        out.assign(from, from + n);
        position_ += static_cast<std::int64_t>(n);
        return;
    }
    ByteSource::ReadInto(out, n);
}

} // namespace orvane::platform
