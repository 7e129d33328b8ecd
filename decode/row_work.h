// What becomes of each scanline after inflation: its geometry, its conversion and the bitmap row
// it lands in. Every road converts its rows through the two functions here, so that a keyed
// image streams through a ring as any other does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/kernel_set.h"
#include "base/records.h"
#include "decode/bitmap_rows.h"
#include "decode/color_key_kernels.h"

namespace orvane {

/// The geometry of the scanlines and of the bitmap, the conversion and its pixel table or key.
struct RowWork {
    KernelSet kernels = KernelSet::Scalar; ///< the set that unfilters and converts the rows
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t length = 0; ///< bytes of one scanline, its filter-type byte included
    std::int32_t unit = 1;  ///< the filter unit
    RowConversion conversion = RowConversion::Copy;
    const PixelTable* pixels = nullptr; ///< for the IndexToPixel conversions
    std::size_t stride = 0;             ///< bytes of one bitmap row
    /// A colour key that a PixelTable cannot serve (16-bit grey, RGB): converted with `key`
    /// instead of `conversion`.
    std::optional<KeyedConversion> keyed;
    ColorKey key;
};

/// The whole bitmap of `work` from its unfiltered rows (row y's samples at src + y x srcStride),
/// by ConvertRows or, for a keyed conversion, ConvertKeyedRows. Throws std::bad_alloc when memory
/// runs out.
BitmapBytes ConvertAllRows(const RowWork& work, const std::uint8_t* src, std::size_t srcStride);

/// `count` unfiltered rows from row `first` on (row first's samples at `src`, the next srcStride
/// further) into `bits`, the bitmap of `work` that holds or goes on to hold the others.
void ConvertRowRun(const RowWork& work, std::size_t first, std::size_t count,
                   const std::uint8_t* src, std::size_t srcStride, std::uint8_t* bits);

} // namespace orvane
