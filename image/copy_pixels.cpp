/*
 * Copies pixels with the kernel set that ChooseKernelSet returns.
 */
#include "base/kernel_set.h"
#include "image/cpng.h"
#include "render/pixel_rows.h"

namespace orvane {

bool CopyPixels(const PNGBITMAP& bitmap, PixelFormat format, std::span<std::uint8_t> rows,
                std::size_t stride) {
    return CopyPixelRows(bitmap, format, rows, stride, ChooseKernelSet());
}

bool cPNG::CopyPixels(PixelFormat format, std::span<std::uint8_t> rows, std::size_t stride) const {
    // The qualification is needed: in here the member hides the free function.
    return orvane::CopyPixels(bitmap_, format, rows, stride);
}

} // namespace orvane
