// Sizes of a bitmap's rows, computed in 64 bits.
#pragma once

#include <cstdint>

#include "image/records.h"

namespace orvane {

/// Bytes of one row of `width` pixels at `bitCount` bits, padded to a multiple of 4.
constexpr std::int64_t RowBytes(std::int64_t width, std::int64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

/// True when the header describes rows (positive width and height) and Bits holds all of them.
inline bool HoldsItsRows(const PNGBITMAP& bitmap) {
    const BITMAPINFOHEADER& h = bitmap.Header;
    if (h.biWidth <= 0 || h.biHeight <= 0) {
        return false;
    }
    const std::int64_t size = RowBytes(h.biWidth, h.biBitCount) * std::int64_t{h.biHeight};
    return static_cast<std::uint64_t>(size) <= bitmap.Bits.size();
}

} // namespace orvane
