// The fast road from unfiltered rows to the finished bitmap: sample width, byte order, palette
// expansion, row alignment and the bottom-up order in one pass over the rows, written straight
// into the bitmap at its final size, each row converted by the row kernels of one kernel set. It
// gives exactly the bytes of the step-by-step operations of decode/stepwise.h, which stay the
// plain definitions.
#pragma once

#include <cstddef>
#include <cstdint>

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
/// final size and filled a row at a time, bottom row first, each row cleared and converted while
/// it is in cache (no zero-fill pass over the whole bitmap). Every set gives the same bytes.
/// Throws std::bad_alloc when memory runs out.
Bytes ConvertRows(KernelSet set, RowConversion conversion, std::size_t width, std::size_t height,
                  const std::uint8_t* src, std::size_t srcStride, std::size_t rowBytes,
                  const PixelTable* pixels, std::size_t stride);

/// A bitmap of `height` rows of `stride` bytes, allocated once at its final size and grown a
/// row at a time, bottom row first: each row is zeroed (its pad bytes stay 0) and then
/// `convert(y, row)` writes source row y into it while it is in cache, with no zero-fill pass
/// over the whole bitmap first. Throws std::bad_alloc when memory runs out.
template <typename ConvertRow>
Bytes BottomUpBitmap(std::size_t height, std::size_t stride, ConvertRow convert) {
    Bytes bits;
    bits.reserve(stride * height);
    platform::PreferLargePages(bits.data(), stride * height);
    for (std::size_t k = height; k-- > 0;) {
        const std::size_t at = bits.size();
        bits.resize(at + stride);
        convert(k, bits.data() + at);
    }
    return bits;
}

/// A zero-filled bitmap of `height` rows of `stride` bytes, for rows converted in any order, its
/// memory offered large pages before the zero-fill first touches it. Throws std::bad_alloc when
/// memory runs out.
Bytes ZeroedBitmap(std::size_t height, std::size_t stride);

/// ConvertRows for `count` source rows from row `first` on (row first at `src`) into `bits`, a
/// zero-filled bitmap of `height` rows of `stride` bytes that already holds the others.
void ConvertRowsInto(KernelSet set, RowConversion conversion, std::size_t width, std::size_t height,
                     std::size_t first, std::size_t count, const std::uint8_t* src,
                     std::size_t srcStride, std::size_t rowBytes, const PixelTable* pixels,
                     std::size_t stride, std::uint8_t* bits);

} // namespace orvane
