// A reference for the bitmap the component should hold after loading a PNG file, computed from
// libpng's decode of the same bytes plus the bitmap layout rules, never from the component's own
// decoding helpers. Test-only: libpng is linked into the test support library and nowhere else.
//
// The layout it produces, per colour type:
// - grey 1, 4 and 8 bits: palette indices as stored (1 and 4 bits packed, leftmost pixel in the
//   high bits); grey 2 bits: one byte (0..3) per pixel, 8-bit; grey 16 bits: the high byte of each
//   sample, 8-bit. Palette: the grey ramp of 2, 4, 16 or 256 entries. tRNS ignored.
// - palette without tRNS (or with an empty one): indices as for grey (2 bits widened to bytes),
//   Palette = the PLTE colours as RGBQUAD (blue, green, red, 0).
// - palette with a non-empty tRNS: 32-bit blue, green, red, alpha (alpha from tRNS, 255 beyond
//   it); Palette still holds the PLTE colours and biClrUsed is 0.
// - RGB: 24-bit blue, green, red (tRNS ignored); RGBA and grey+alpha: 32-bit blue, green, red,
//   alpha. 16-bit samples are cut to their high byte.
// Rows are stored bottom-up at RowStride = ((bits x width + 31) \ 32) x 4 bytes, pad bytes 0.
// In 1- and 4-bit rows the bits of the last pixel byte beyond the width come out 0 (libpng clears
// them), whatever the file stores there; BitmapDifference does not compare those bits.
// The header: biSize 40, biWidth/biHeight from IHDR, biPlanes 1, biBitCount as above, biClrUsed
// the palette entry count for 8 bits or fewer and 0 for 24 and 32, every other field 0.
// CRCs are ignored. Interlaced files and files that libpng rejects are "not decodable".
#pragma once

#include <filesystem>
#include <string>

#include "image/records.h"

namespace orvane::test {

struct ReferenceImage {
    bool decodable = false; ///< false for interlaced files and files libpng rejects
    std::string reason;     ///< why not, when not decodable (libpng's message or "interlaced")
    PNGBITMAP bitmap;       ///< the expected bitmap when decodable; the empty bitmap otherwise
};

/// Decodes the PNG bytes with libpng and lays out the expected bitmap.
ReferenceImage ReferenceDecode(const Bytes& png);

/// The same for the file at `path` (not decodable when it cannot be read).
ReferenceImage ReferenceDecode(const std::filesystem::path& path);

/// An empty string when the two bitmaps are equal field for field and byte for byte; otherwise a
/// short description of the first difference (header field, palette entry, or row and byte).
/// The bits of a packed row's last pixel byte beyond the width are left out of the comparison.
std::string BitmapDifference(const PNGBITMAP& expected, const PNGBITMAP& actual);

} // namespace orvane::test
