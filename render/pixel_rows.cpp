/*
 * Turns the stored rows, bottom row first, into top-down rows of the requested format.
 * CopyPixelRows checks the header, the source size and the target's room before it writes
 * anything, then picks one row function for the whole image. For index sources it first converts
 * the palette into the target format, so that each row is a plain look-up.
 */
#include "render/pixel_rows.h"

#include <array>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "render/pixel_kernels.h"

namespace orvane {

namespace {

std::optional<PixelSource> SourceOf(std::uint16_t bitCount) {
    switch (bitCount) {
    case 1:
        return PixelSource::Index1;
    case 4:
        return PixelSource::Index4;
    case 8:
        return PixelSource::Index8;
    case 24:
        return PixelSource::BGR;
    case 32:
        return PixelSource::BGRA;
    default:
        return std::nullopt;
    }
}

// The pixel of every index a row can hold, in `format`, through the same row function as the
// colour rows: an entry beyond the colour table is opaque black.
std::array<std::uint8_t, 256 * 4> IndexTable(const std::vector<RGBQUAD>& palette,
                                             PixelFormat format, KernelSet set) {
    std::array<std::uint8_t, 256 * 4> colours{};
    for (std::size_t i = 0; i < 256; ++i) {
        if (i < palette.size()) {
            colours[4 * i] = palette[i].rgbBlue;
            colours[4 * i + 1] = palette[i].rgbGreen;
            colours[4 * i + 2] = palette[i].rgbRed;
        }
        // Alpha is set here for every index; the palette's own fourth byte is not used.
        colours[4 * i + 3] = 255;
    }
    const PixelRowFn convert = KernelFor<PixelRowKernel>(set)(PixelSource::BGRA, format);
    std::array<std::uint8_t, 256 * 4> table{};
    for (std::size_t i = 0; i < 256; ++i) {
        // Slots stay 4 bytes apart whatever the format, because the row functions look up index p
        // at 4 x p; Grey8 fills just the first byte.
        convert(colours.data() + 4 * i, 1, nullptr, table.data() + 4 * i);
    }
    return table;
}

} // namespace

bool CopyPixelRows(const PNGBITMAP& bitmap, PixelFormat format, std::span<std::uint8_t> rows,
                   std::size_t stride, KernelSet set) {
    const BITMAPINFOHEADER& h = bitmap.Header;
    const std::optional<PixelSource> source = SourceOf(h.biBitCount);
    if (!source || h.biWidth <= 0 || h.biHeight <= 0) {
        return false;
    }
    const std::optional<std::size_t> sourceStride =
        CheckedRowStride(h.biWidth, h.biBitCount, h.biHeight);
    // Dividing avoids a product that could overflow.
    if (!sourceStride || bitmap.Bits.size() / *sourceStride < std::size_t(h.biHeight)) {
        return false;
    }
    const auto width = static_cast<std::size_t>(h.biWidth);
    const auto height = static_cast<std::size_t>(h.biHeight);
    const std::size_t rowBytes = width * PixelBytes(format);
    // The last row needs rowBytes, not a full stride. Two RGB8 pixels, stride 8, height 3: 22
    // bytes pass, as (22 - 6) / 8 is 2; 21 give 1 and fail. The earlier tests keep the subtraction
    // from wrapping.
    if (stride < rowBytes || rows.size() < rowBytes ||
        (rows.size() - rowBytes) / stride < height - 1) {
        return false;
    }

    const bool indexed = *source == PixelSource::Index1 || *source == PixelSource::Index4 ||
                         *source == PixelSource::Index8;
    std::array<std::uint8_t, 256 * 4> table{};
    if (indexed) {
        table = IndexTable(bitmap.Palette, format, set);
    }
    const PixelRowFn convert = KernelFor<PixelRowKernel>(set)(*source, format);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* src = bitmap.Bits.data() + (height - 1 - y) * *sourceStride;
        convert(src, width, indexed ? table.data() : nullptr, rows.data() + y * stride);
    }
    return true;
}

} // namespace orvane
