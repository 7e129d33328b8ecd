// libpng's decode of a PNG file laid out as the component's bitmap, for the tests' reference
// decoder and the benchmark's libpng peer alike. Built into those two only: libpng is linked
// nowhere else.
//
// The layout, per colour type:
// - grey 1, 4 and 8 bits: palette indices as stored (1 and 4 bits packed, leftmost pixel in the
//   high bits); grey 2 bits: one byte (0..3) per pixel, 8-bit; grey 16 bits: the high byte of each
//   sample, 8-bit. Palette: the grey ramp of 2, 4, 16 or 256 entries. tRNS ignored.
// - palette without tRNS (or with an empty one): indices as for grey (2 bits widened to bytes),
//   Palette = the PLTE colours as RGBQUAD (blue, green, red, 0).
// - palette with a non-empty tRNS: 32-bit blue, green, red, alpha (alpha from tRNS, 255 beyond
//   it); Palette still holds the PLTE colours and biClrUsed is 0.
// - RGB: 24-bit blue, green, red (tRNS ignored); RGBA and grey+alpha: 32-bit blue, green, red,
//   alpha. 16-bit samples are cut to their high byte.
// Rows are stored bottom-up at ((bits x width + 31) \ 32) x 4 bytes, pad bytes 0. In 1- and 4-bit
// rows the bits of the last pixel byte beyond the width come out 0 (libpng clears them).
// The header: biSize 40, biWidth/biHeight from IHDR, biPlanes 1, biBitCount as above, biClrUsed
// the palette entry count for 8 bits or fewer and 0 for 24 and 32, every other field 0.
// Interlaced files are refused, unless asked for: then decoded through libpng's interlace
// handling into the same layout. With the colour key asked for, grey and RGB images with a tRNS
// chunk that libpng accepts go through png_set_tRNS_to_alpha into 32-bit blue, green, red, alpha
// (grey replicated; a grey image keeps the grey ramp as Palette, biClrUsed 0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/records.h"

namespace orvane::test {

struct LibpngOptions {
    /// Ignore every CRC, as the component does; otherwise libpng checks them as it does by default.
    bool ignoreCrcs = false;
    /// Larger bitmaps are refused before they are allocated.
    std::uint64_t maxBitmapBytes = UINT64_MAX;
    /// Decode interlaced files too.
    bool interlaced = false;
    /// tRNS to alpha for grey and RGB images.
    bool colorKey = false;
};

/// Decodes the PNG bytes into `out`; false with libpng's message (or "interlaced") in `error`
/// when libpng refuses them.
bool LibpngDecode(const Bytes& png, const LibpngOptions& options, PNGBITMAP& out,
                  std::string& error);

/// The same, reading the open file from its current position.
bool LibpngDecode(std::FILE* file, const LibpngOptions& options, PNGBITMAP& out,
                  std::string& error);

} // namespace orvane::test
