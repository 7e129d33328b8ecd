/*
 * Chooses between the keyed and the ordinary conversion by whether the work holds a keyed
 * conversion, for a whole image or for a run of rows. ConvertAllRows returns a new bitmap, while
 * ConvertRowRun writes into one the caller already has.
 */
#include "decode/row_work.h"

#include "decode/color_key.h"

namespace orvane {

BitmapBytes ConvertAllRows(const RowWork& work, const std::uint8_t* src, std::size_t srcStride) {
    if (work.keyed) {
        return ConvertKeyedRows(work.kernels, *work.keyed, work.key, work.width, work.height, src,
                                srcStride, work.stride);
    }
    // The scanline length counts the filter-type byte, which src has already skipped, so one less
    // is passed.
    return ConvertRows(work.kernels, work.conversion, work.width, work.height, src, srcStride,
                       work.length - 1, work.pixels, work.stride);
}

void ConvertRowRun(const RowWork& work, std::size_t first, std::size_t count,
                   const std::uint8_t* src, std::size_t srcStride, std::uint8_t* bits) {
    if (work.keyed) {
        ConvertKeyedRowsInto(work.kernels, *work.keyed, work.key, work.width, work.height, first,
                             count, src, srcStride, work.stride, bits);
        return;
    }
    ConvertRowsInto(work.kernels, work.conversion, work.width, work.height, first, count, src,
                    srcStride, work.length - 1, work.pixels, work.stride, bits);
}

} // namespace orvane
