// BMP files: the 14-byte file header, a 40-byte info header, the colour table, then the pixel
// rows, every field little-endian. The one writer of the software device's surfaces and of the
// tool's bitmaps.
#pragma once

#include <cstddef>
#include <vector>

#include "base/records.h"

namespace orvane::platform {

/// The file up to its pixel rows: the file header (its size and the rows' offset counted with
/// `bitsSize` bytes of rows), `header` as given, and every entry of `palette`.
Bytes BmpFileHead(const BITMAPINFOHEADER& header, const std::vector<RGBQUAD>& palette,
                  std::size_t bitsSize);

/// BmpFileHead with room reserved for the rows, which the caller appends. Throws std::bad_alloc
/// when that room cannot be had.
Bytes BmpFileStart(const BITMAPINFOHEADER& header, const std::vector<RGBQUAD>& palette,
                   std::size_t bitsSize);

/// What comes before a bitmap's Bits in its BMP file: its header as held and every palette
/// entry (also behind a 32-bit bitmap that keeps its palette). The Bits follow as they are held.
Bytes BmpFileHead(const PNGBITMAP& bitmap);

} // namespace orvane::platform
