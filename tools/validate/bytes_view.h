// Reading the big-endian fields of a chunk's data.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::tool::validate {

inline std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

inline std::uint16_t BigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

/// A chunk's data: a view of bytes that the caller keeps alive.
struct ChunkData {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;

    std::uint8_t operator[](std::uint32_t i) const { return data[i]; }
    /// The bytes from `from` up to the first zero byte at or after it (or the end), and where
    /// that zero byte is (`size` when there is none).
    std::uint32_t FindZero(std::uint32_t from) const {
        while (from < size && data[from] != 0) {
            ++from;
        }
        return from;
    }
    std::string Text(std::uint32_t from, std::uint32_t to) const {
        return std::string(reinterpret_cast<const char*>(data) + from,
                           reinterpret_cast<const char*>(data) + to);
    }
};

} // namespace orvane::tool::validate
