// The one rule for sizing a pixel buffer: computed in 64 bits, and never beyond the signed
// 32-bit range that the image geometry works in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace orvane {

/// The largest buffer decoding allocates: 2^31 - 1 bytes.
inline constexpr std::uint64_t kMaxBufferBytes = 0x7FFFFFFF;

/// a x b as a buffer size; throws std::bad_alloc when it exceeds kMaxBufferBytes.
inline std::size_t BufferSize(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kMaxBufferBytes / a) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(a * b);
}

} // namespace orvane
