// Adler-32, the zlib stream's check value, over stretches summed apart and combined, so that the
// stretches of one output can be summed on different threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::platform {

inline constexpr std::uint32_t kAdlerBase = 65521;

/// The Adler-32 value of `size` bytes at `data`, following the value `adler` of what came before
/// (1 for nothing).
inline std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    // 5552 bytes is the most the sums take before they must be reduced to stay in 32 bits.
    constexpr std::size_t kRun = 5552;
    while (size > 0) {
        const std::size_t run = size < kRun ? size : kRun;
        for (std::size_t k = 0; k < run; ++k) {
            a += data[k];
            b += a;
        }
        a %= kAdlerBase;
        b %= kAdlerBase;
        data += run;
        size -= run;
    }
    return (b << 16) | a;
}

/// The Adler-32 value of two stretches one after the other, from each one's own value and the
/// second one's length.
inline std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second,
                                    std::uint64_t secondSize) {
    const std::uint64_t n = secondSize % kAdlerBase;
    const std::uint64_t a1 = first & 0xFFFF;
    const std::uint64_t b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFF;
    const std::uint64_t b2 = second >> 16;
    // a = a1 + a2 - 1; b = b1 + b2 + n * (a1 - 1), all mod the base.
    const std::uint64_t a = (a1 + a2 + kAdlerBase - 1) % kAdlerBase;
    const std::uint64_t b = (b1 + b2 + n * ((a1 + kAdlerBase - 1) % kAdlerBase)) % kAdlerBase;
    return static_cast<std::uint32_t>((b << 16) | a);
}

} // namespace orvane::platform
