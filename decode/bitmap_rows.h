// The fast road from unfiltered rows to the finished bitmap: sample width, byte order, palette
// expansion, row alignment and the bottom-up order in one pass over the rows, written straight
// into the bitmap at its final size. It gives exactly the bytes of the stepwise operations of
// decode/row_layout.h and ApplyTransparency, which stay the plain definitions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/palette.h"
#include "image/records.h"

namespace orvane {

/// What one row goes through, by colour type and bit depth.
enum class RowConversion {
    Copy,          ///< grey and palette indices of 1, 4 and 8 bits, as stored
    Widen2Bit,     ///< 2-bit samples to one byte (0 to 3) each
    HighByte,      ///< 16-bit grey to its high byte
    SwapRGB8,      ///< RGB to BGR
    SwapRGB16,     ///< RGB high bytes to BGR
    GreyAlpha8,    ///< grey, alpha to grey, grey, grey, alpha
    GreyAlpha16,   ///< the same from the high bytes
    SwapRGBA8,     ///< RGBA to BGRA
    SwapRGBA16,    ///< RGBA high bytes to BGRA
    IndexToPixel1, ///< 1-bit palette indices to blue, green, red, alpha
    IndexToPixel2, ///< 2-bit palette indices, the same
    IndexToPixel4, ///< 4-bit palette indices, the same
    IndexToPixel8, ///< 8-bit palette indices, the same
};

/// The conversion of a decodable colour type and bit depth; `transparent` for a palette image
/// whose tRNS chunk has data.
RowConversion ConversionFor(const PNGHEADER& header, bool transparent);

/// Blue, green, red, alpha for every index a row can hold: the colour of entry p (black at or
/// beyond the entries) and the alpha byte p of `trns` below its EffectiveLength, else 255.
using PixelTable = std::array<std::uint8_t, 256 * 4>;
PixelTable MakePixelTable(const PNGCHUNK& trns, const std::vector<PNGRGB>& entries);

/// The bitmap rows of `height` rows of `width` pixels: source row y (its samples at
/// src + y x srcStride, `rowBytes` of them) becomes bitmap row height - 1 - y, of `stride` bytes,
/// its bytes after the pixels 0. `pixels` serves the IndexToPixel conversions and may be null for
/// the others. The result is allocated once at its final size and filled a row at a time,
/// bottom row first, each row cleared and converted while it is in cache (no zero-fill pass over
/// the whole bitmap). Throws std::bad_alloc when memory runs out.
Bytes ConvertRows(RowConversion conversion, std::size_t width, std::size_t height,
                  const std::uint8_t* src, std::size_t srcStride, std::size_t rowBytes,
                  const PixelTable* pixels, std::size_t stride);

/// ConvertRows for `count` source rows from row `first` on (row first at `src`) into `bits`, a
/// zero-filled bitmap of `height` rows of `stride` bytes that already holds the others.
void ConvertRowsInto(RowConversion conversion, std::size_t width, std::size_t height,
                     std::size_t first, std::size_t count, const std::uint8_t* src,
                     std::size_t srcStride, std::size_t rowBytes, const PixelTable* pixels,
                     std::size_t stride, std::uint8_t* bits);

} // namespace orvane
