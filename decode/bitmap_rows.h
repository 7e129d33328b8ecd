// The fast road from unfiltered rows to the finished bitmap: sample width, byte order, palette
// expansion, row alignment and the bottom-up order in one pass over the rows, written straight
// into the bitmap at its final size, each row converted by the row kernels of one kernel set. It
// gives exactly the bytes of the tests' plain step-by-step operations
// (tests/support/plain_steps.h), which stay the definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/kernel_set.h"
#include "base/records.h"
#include "decode/palette.h"
#include "decode/row_kernels.h"
#include "platform/page_hint.h"

namespace orvane {

/// The conversion of a decodable colour type and bit depth; `transparent` for a palette image
/// whose tRNS chunk has data.
RowConversion ConversionFor(const PNGHEADER& header, bool transparent);

/// The IndexToPixel conversion for indices of `bitDepth` bits (1, 2, 4; 8 for any other value).
RowConversion IndexToPixelFor(std::uint8_t bitDepth);

/// The bitmap rows of `height` rows of `width` pixels, converted with the row kernels of `set`:
/// source row y (its samples at src + y x srcStride, `rowBytes` of them) becomes bitmap row
/// height - 1 - y, of `stride` bytes, its bytes after the pixels 0. `pixels` serves the
/// IndexToPixel conversions and may be null for the others. The result is allocated once at its
/// final size and written a row at a time, bottom row first, each byte once (no zero-fill pass
/// over the bitmap). Every set gives the same bytes. Throws std::bad_alloc when memory runs out.
BitmapBytes ConvertRows(KernelSet set, RowConversion conversion, std::size_t width,
                        std::size_t height, const std::uint8_t* src, std::size_t srcStride,
                        std::size_t rowBytes, const PixelTable* pixels, std::size_t stride);

/// A bitmap of `height` rows of `stride` bytes (stride a positive multiple of 4), allocated at
/// its final size and not written: its memory, offered large pages, is first touched by the rows
/// themselves. Each row must be written through ClearRowPad and a conversion before it is read.
/// Throws std::bad_alloc when memory runs out.
BitmapBytes UnwrittenBitmap(std::size_t height, std::size_t stride);

/// Zeroes the last 4 bytes of a bitmap row of `stride` bytes, before its conversion writes the
/// pixels. A conversion writes every byte of the row up to its padding, which is shorter than 4
/// bytes (rows are aligned to 4), so the row then holds no byte that was never written.
inline void ClearRowPad(std::uint8_t* row, std::size_t stride) noexcept {
    const std::uint32_t zero = 0;
    std::memcpy(row + stride - 4, &zero, 4);
}

/// A bitmap of `height` rows of `stride` bytes, allocated once at its final size and written a
/// row at a time, bottom row first: each row's padding is zeroed and `convert(y, row)` writes
/// source row y into it, so that every byte is written once. Throws std::bad_alloc when memory
/// runs out.
template <typename ConvertRow>
BitmapBytes BottomUpBitmap(std::size_t height, std::size_t stride, ConvertRow convert) {
    BitmapBytes bits = UnwrittenBitmap(height, stride);
    std::uint8_t* row = bits.data();
    for (std::size_t k = height; k-- > 0; row += stride) {
        ClearRowPad(row, stride);
        convert(k, row);
    }
    return bits;
}

/// ConvertRows for `count` source rows from row `first` on (row first at `src`) into `bits`, an
/// UnwrittenBitmap of `height` rows of `stride` bytes: each row's padding is zeroed and its
/// pixels written.
void ConvertRowsInto(KernelSet set, RowConversion conversion, std::size_t width, std::size_t height,
                     std::size_t first, std::size_t count, const std::uint8_t* src,
                     std::size_t srcStride, std::size_t rowBytes, const PixelTable* pixels,
                     std::size_t stride, std::uint8_t* bits);

} // namespace orvane
