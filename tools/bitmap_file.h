// The held bitmap as a BMP file.
#pragma once

#include "image/records.h"

namespace orvane::tool {

/// A 14-byte file header, the bitmap's 40-byte header as held, every palette entry (also behind
/// a 32-bit bitmap that keeps its palette), then the pixel rows.
Bytes BitmapFileBytes(const PNGBITMAP& bitmap);

} // namespace orvane::tool
