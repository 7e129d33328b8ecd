/*
 * Derives pixel size, row lengths and filter distance from a header. The channel count feeds
 * BitsPerPixel, which feeds both scanline forms. The plain forms do their arithmetic through
 * WrapMul and WrapAdd, so an oversized width gives a wrapped number, while the checked forms
 * compute in 64 bits and end in Rows, which weighs the row size against the row count. No state is
 * kept, so calls may come in any order.
 */
#include "base/geometry.h"

#include <cstdint>

namespace orvane {

namespace {

// `bytes` when it and `bytes` x `rows` are within kMaxBufferBytes (`bits`, the bits of one row
// before rounding, checked by the caller).
std::optional<std::size_t> Rows(std::uint64_t bytes, std::int64_t rows) {
    // Dividing the limit avoids multiplying: for 3 rows a row may take 2147483647 / 3 = 715827882
    // bytes. Zero rows skips the division and accepts the size.
    if (rows < 0 || (rows != 0 && bytes > kMaxBufferBytes / static_cast<std::uint64_t>(rows))) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(bytes);
}

// Two's-complement wrapping arithmetic: computed on unsigned values, converted back modulo 2^32.
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

std::int32_t Channels(std::uint8_t ColorType) {
    switch (ColorType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

bool IsAllowedBitDepth(std::uint8_t ColorType, std::uint8_t BitDepth) {
    switch (ColorType) {
    case 0:
        return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8 || BitDepth == 16;
    case 3:
        return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8;
    case 2:
    case 4:
    case 6:
        return BitDepth == 8 || BitDepth == 16;
    default:
        return false;
    }
}

std::int32_t BitsPerPixel(const PNGHEADER& h) {
    return Channels(h.ColorType) * h.BitDepth;
}

std::int32_t ScanlineLength(const PNGHEADER& h) {
    return WrapAdd(WrapAdd(WrapMul(h.Width, BitsPerPixel(h)), 7) / 8, 1);
}

std::int32_t FilterUnit(const PNGHEADER& h) {
    // Grey at 1 bit gives 1 / 8 = 0, raised to 1; RGB at 16 bits gives 48 / 8 = 6.
    const std::int32_t unit = BitsPerPixel(h) / 8;
    return unit == 0 ? 1 : unit;
}

std::int32_t RowStride(std::int32_t width, std::int16_t bitCount) {
    return WrapMul(WrapAdd(WrapMul(bitCount, width), 31) / 32, 4);
}

std::optional<std::size_t> CheckedRowStride(std::int64_t width, std::int64_t bitCount,
                                            std::int64_t rows) {
    // Tested by division because the signed product below must not overflow; width 0 would divide
    // by zero.
    if (width < 0 || bitCount < 0 || (width != 0 && bitCount > INT64_MAX / width)) {
        return std::nullopt;
    }
    const auto bits = static_cast<std::uint64_t>(width * bitCount);
    // Leaves room for the 31 added in rounding, so the 32-bit RowStride cannot wrap for any size
    // accepted here.
    if (bits > kMaxBufferBytes - 31) {
        return std::nullopt;
    }
    return Rows((bits + 31) / 32 * 4, rows);
}

std::optional<std::size_t> CheckedScanlineLength(const PNGHEADER& h, std::int64_t rows) {
    if (h.Width < 0) {
        return std::nullopt;
    }
    const std::uint64_t bits =
        static_cast<std::uint64_t>(h.Width) * static_cast<std::uint64_t>(BitsPerPixel(h));
    if (bits > kMaxBufferBytes - 7) {
        return std::nullopt;
    }
    return Rows((bits + 7) / 8 + 1, rows);
}

} // namespace orvane
