// Whether a bitmap holds the rows its header describes, by the checked row geometry.
#pragma once

#include <cstddef>
#include <optional>

#include "base/geometry.h"
#include "base/records.h"

namespace orvane {

/// True when the header describes rows (positive width and height) whose bytes the geometry
/// can size, and Bits holds all of them.
inline bool HoldsItsRows(const PNGBITMAP& bitmap) {
    const BITMAPINFOHEADER& h = bitmap.Header;
    if (h.biWidth <= 0 || h.biHeight <= 0) {
        return false;
    }
    const std::optional<std::size_t> stride = CheckedRowStride(h.biWidth, h.biBitCount, h.biHeight);
    return stride && *stride * static_cast<std::size_t>(h.biHeight) <= bitmap.Bits.size();
}

} // namespace orvane
