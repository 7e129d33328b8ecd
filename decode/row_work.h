// What becomes of each scanline after inflation: its geometry, its conversion and the bitmap row
// it lands in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"
#include "decode/bitmap_rows.h"

namespace orvane {

/// The geometry of the scanlines and of the bitmap, the conversion and its pixel table.
struct RowWork {
    KernelSet kernels = KernelSet::Scalar; ///< the set that unfilters and converts the rows
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t length = 0; ///< bytes of one scanline, its filter-type byte included
    std::int32_t unit = 1;  ///< the filter unit
    RowConversion conversion = RowConversion::Copy;
    const PixelTable* pixels = nullptr; ///< for the IndexToPixel conversions
    std::size_t stride = 0;             ///< bytes of one bitmap row
};

} // namespace orvane
