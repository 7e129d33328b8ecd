// The text both sides of the Windows comparison write: the native expectations writer and the
// client under Wine. One line per event or result, so that two runs compare line by line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvane::win {

/// The drawing surface of every scene: a checkerboard of two colours (0x00RRGGBB).
constexpr std::int32_t kSurfaceWidth = 64;
constexpr std::int32_t kSurfaceHeight = 48;
constexpr std::int32_t kCheckerSquare = 8;
constexpr std::uint32_t kCheckerFirst = 0x002080E0;
constexpr std::uint32_t kCheckerSecond = 0x00F04010;

/// The checkerboard's pixel at (x, y), counted from the top-left.
constexpr std::uint32_t CheckerPixel(std::int32_t x, std::int32_t y) {
    return ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 != 0 ? kCheckerSecond : kCheckerFirst;
}

inline std::string SurfaceLine() {
    char buf[48];
    std::snprintf(buf, sizeof buf, "surface %ld %ld", static_cast<long>(kSurfaceWidth),
                  static_cast<long>(kSurfaceHeight));
    return buf;
}

/// FNV-1a over the bytes: enough to tell chunk data apart.
inline std::uint32_t Fingerprint(const std::vector<std::uint8_t>& data) {
    std::uint32_t h = 2166136261u;
    for (const std::uint8_t b : data) {
        h = (h ^ b) * 16777619u;
    }
    return h;
}

/// A ChunkFound event: the name's bytes in hex, length, CRC, data size and fingerprint.
inline std::string ChunkLine(const std::string& name, std::int32_t length, std::int32_t crc,
                             const std::vector<std::uint8_t>& data) {
    std::string hex;
    char buf[64];
    for (const char c : name) {
        std::snprintf(buf, sizeof buf, "%02x",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += buf;
    }
    std::snprintf(buf, sizeof buf, " %ld %08lx %lu %08lx", static_cast<long>(length),
                  static_cast<unsigned long>(static_cast<std::uint32_t>(crc)),
                  static_cast<unsigned long>(data.size()),
                  static_cast<unsigned long>(Fingerprint(data)));
    return "chunk " + (hex.empty() ? std::string("-") : hex) + buf;
}

inline std::string ProgressLine(std::int32_t max, std::int32_t value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "progress %ld %ld", static_cast<long>(max),
                  static_cast<long>(value));
    return buf;
}

/// Width, Height, BitDepth, ColorType and Interlaced as the object gives them.
inline std::string PropertiesText(std::int32_t width, std::int32_t height, std::int32_t bitDepth,
                                  std::int32_t colorType, bool interlaced) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%ld %ld %ld %ld %s]", static_cast<long>(width),
                  static_cast<long>(height), static_cast<long>(bitDepth),
                  static_cast<long>(colorType), interlaced ? "true" : "false");
    return buf;
}

inline std::string ResultText(std::int32_t result) {
    return "result " + std::to_string(result);
}

/// A load that ended with an error: OutOfMemory, ReadFault or ImageData.
inline std::string ErrorText(const std::string& kind) {
    return "error " + kind;
}

} // namespace orvane::win
