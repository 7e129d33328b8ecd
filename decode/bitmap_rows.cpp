/*
 * Picks the conversion that turns a row of PNG samples into bitmap pixels, and runs it over whole
 * images or bands of rows. The conversion is looked up once in the chosen kernel set, then called
 * per row. Both loops reverse the vertical order, because source rows run top down and bitmap rows
 * bottom up.
 */
#include "decode/bitmap_rows.h"

namespace orvane {

RowConversion ConversionFor(const PNGHEADER& header, bool transparent) {
    const bool wide = header.BitDepth == 16;
    switch (header.ColorType) {
    case 0:
        // Grey of 2 bits is widened because the finished bitmap stores it at 8 bits per pixel;
        // depths 1, 4 and 8 keep their packing and are copied.
        return header.BitDepth == 2 ? RowConversion::Widen2Bit
               : wide               ? RowConversion::HighByte
                                    : RowConversion::Copy;
    case 2:
        return wide ? RowConversion::SwapRGB16 : RowConversion::SwapRGB8;
    case 3:
        // With transparency each index becomes a 32-bit pixel, so the depth here says only how
        // indices are unpacked.
        if (transparent) {
            return IndexToPixelFor(header.BitDepth);
        }
        return header.BitDepth == 2 ? RowConversion::Widen2Bit : RowConversion::Copy;
    case 4:
        return wide ? RowConversion::GreyAlpha16 : RowConversion::GreyAlpha8;
    default: // 6
        return wide ? RowConversion::SwapRGBA16 : RowConversion::SwapRGBA8;
    }
}

RowConversion IndexToPixelFor(std::uint8_t bitDepth) {
    switch (bitDepth) {
    case 1:
        return RowConversion::IndexToPixel1;
    case 2:
        return RowConversion::IndexToPixel2;
    case 4:
        return RowConversion::IndexToPixel4;
    default:
        return RowConversion::IndexToPixel8;
    }
}

BitmapBytes ConvertRows(KernelSet set, RowConversion conversion, std::size_t width,
                        std::size_t height, const std::uint8_t* src, std::size_t srcStride,
                        std::size_t rowBytes, const PixelTable* pixels, std::size_t stride) {
    const ConvertRowFn convert = KernelFor<RowKernel>(set)(conversion);
    const std::uint8_t* table = pixels != nullptr ? pixels->data() : nullptr;
    return BottomUpBitmap(height, stride, [&](std::size_t y, std::uint8_t* row) {
        convert(src + y * srcStride, width, rowBytes, table, row);
    });
}

BitmapBytes UnwrittenBitmap(std::size_t height, std::size_t stride) {
    BitmapBytes bits;
    bits.ResizeForOverwrite(stride * height);
    platform::PreferLargePages(bits.data(), stride * height);
    return bits;
}

void ConvertRowsInto(KernelSet set, RowConversion conversion, std::size_t width, std::size_t height,
                     std::size_t first, std::size_t count, const std::uint8_t* src,
                     std::size_t srcStride, std::size_t rowBytes, const PixelTable* pixels,
                     std::size_t stride, std::uint8_t* bits) {
    const ConvertRowFn convert = KernelFor<RowKernel>(set)(conversion);
    const std::uint8_t* table = pixels != nullptr ? pixels->data() : nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        // Needs first + count <= height, or the unsigned subtraction wraps. With height 10 and
        // first 4, k = 0 writes bitmap row 5 and k = 1 row 4.
        std::uint8_t* row = bits + (height - 1 - first - k) * stride;
        // Must precede the conversion: the last 4 bytes can hold pixels as well as padding.
        ClearRowPad(row, stride);
        convert(src + k * srcStride, width, rowBytes, table, row);
    }
}

} // namespace orvane
