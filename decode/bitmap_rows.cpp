#include "decode/bitmap_rows.h"

#include <cstring>

#include "decode/chunk_data.h"
#include "image/vector_clones.h"
#include "platform/page_hint.h"

namespace orvane {

namespace {

using Row = void (*)(const std::uint8_t* src, std::size_t width, std::size_t rowBytes,
                     const PixelTable* pixels, std::uint8_t* dst);

void CopyRow(const std::uint8_t* src, std::size_t, std::size_t rowBytes, const PixelTable*,
             std::uint8_t* dst) {
    std::memcpy(dst, src, rowBytes);
}

ORVANE_VECTOR_CLONES
void Widen2BitRow(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                  const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[x] = static_cast<std::uint8_t>((src[x / 4] >> (2 * (3 - x % 4))) & 3);
    }
}

ORVANE_VECTOR_CLONES
void HighByteRow(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                 const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[x] = src[2 * x];
    }
}

ORVANE_VECTOR_CLONES
void SwapRGB8Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                 const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
    }
}

// Two passes over the row while it is in cache, each of which vectorises: the high bytes, then
// the swap of red and blue in place.
ORVANE_VECTOR_CLONES
void SwapRGB16Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                  const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < 3 * width; ++i) {
        dst[i] = src[2 * i];
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t red = dst[3 * x];
        dst[3 * x] = dst[3 * x + 2];
        dst[3 * x + 2] = red;
    }
}

ORVANE_VECTOR_CLONES
void GreyAlpha8Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                   const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t g = src[2 * x];
        dst[4 * x] = g;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = g;
        dst[4 * x + 3] = src[2 * x + 1];
    }
}

ORVANE_VECTOR_CLONES
void GreyAlpha16Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                    const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t g = src[4 * x];
        dst[4 * x] = g;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = g;
        dst[4 * x + 3] = src[4 * x + 2];
    }
}

ORVANE_VECTOR_CLONES
void SwapRGBA8Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                  const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[4 * x] = src[4 * x + 2];
        dst[4 * x + 1] = src[4 * x + 1];
        dst[4 * x + 2] = src[4 * x];
        dst[4 * x + 3] = src[4 * x + 3];
    }
}

ORVANE_VECTOR_CLONES
void SwapRGBA16Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                   const PixelTable*, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < 4 * width; ++i) {
        dst[i] = src[2 * i];
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t red = dst[4 * x];
        dst[4 * x] = dst[4 * x + 2];
        dst[4 * x + 2] = red;
    }
}

// Palette indices of B bits, leftmost pixel in the high bits, to 4-byte pixels.
template <int B>
void IndexToPixelRow(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                     const PixelTable* pixels, std::uint8_t* __restrict dst) {
    const std::uint8_t* table = pixels->data();
    constexpr std::size_t perByte = 8 / B;
    constexpr unsigned mask = (1u << B) - 1;
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned shift = B * (perByte - 1 - x % perByte);
        const unsigned p = (src[x / perByte] >> shift) & mask;
        std::memcpy(dst + 4 * x, table + 4 * p, 4);
    }
}

Row RowFunction(RowConversion conversion) {
    switch (conversion) {
    case RowConversion::Copy:
        return CopyRow;
    case RowConversion::Widen2Bit:
        return Widen2BitRow;
    case RowConversion::HighByte:
        return HighByteRow;
    case RowConversion::SwapRGB8:
        return SwapRGB8Row;
    case RowConversion::SwapRGB16:
        return SwapRGB16Row;
    case RowConversion::GreyAlpha8:
        return GreyAlpha8Row;
    case RowConversion::GreyAlpha16:
        return GreyAlpha16Row;
    case RowConversion::SwapRGBA8:
        return SwapRGBA8Row;
    case RowConversion::SwapRGBA16:
        return SwapRGBA16Row;
    case RowConversion::IndexToPixel1:
        return IndexToPixelRow<1>;
    case RowConversion::IndexToPixel2:
        return IndexToPixelRow<2>;
    case RowConversion::IndexToPixel4:
        return IndexToPixelRow<4>;
    case RowConversion::IndexToPixel8:
        return IndexToPixelRow<8>;
    }
    return CopyRow;
}

} // namespace

RowConversion ConversionFor(const PNGHEADER& header, bool transparent) {
    const bool wide = header.BitDepth == 16;
    switch (header.ColorType) {
    case 0:
        return header.BitDepth == 2 ? RowConversion::Widen2Bit
               : wide               ? RowConversion::HighByte
                                    : RowConversion::Copy;
    case 2:
        return wide ? RowConversion::SwapRGB16 : RowConversion::SwapRGB8;
    case 3:
        if (transparent) {
            switch (header.BitDepth) {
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
        return header.BitDepth == 2 ? RowConversion::Widen2Bit : RowConversion::Copy;
    case 4:
        return wide ? RowConversion::GreyAlpha16 : RowConversion::GreyAlpha8;
    default: // 6
        return wide ? RowConversion::SwapRGBA16 : RowConversion::SwapRGBA8;
    }
}

PixelTable MakePixelTable(const PNGCHUNK& trns, const std::vector<PNGRGB>& entries) {
    PixelTable table{};
    const std::size_t alphas = EffectiveLength(trns);
    for (std::size_t p = 0; p < 256; ++p) {
        std::uint8_t* pixel = table.data() + 4 * p;
        if (p < entries.size()) {
            pixel[0] = entries[p].Blue;
            pixel[1] = entries[p].Green;
            pixel[2] = entries[p].Red;
        }
        pixel[3] = p < alphas ? trns.ChkData[p] : 255;
    }
    return table;
}

Bytes ConvertRows(RowConversion conversion, std::size_t width, std::size_t height,
                  const std::uint8_t* src, std::size_t srcStride, std::size_t rowBytes,
                  const PixelTable* pixels, std::size_t stride) {
    const Row convert = RowFunction(conversion);
    // Reserved once, then grown a row at a time, bottom row first: each row is zeroed (its pad
    // bytes stay 0) and converted while it is in cache, with no zero-fill pass over the whole
    // bitmap first.
    Bytes bits;
    bits.reserve(stride * height);
    platform::PreferLargePages(bits.data(), stride * height);
    for (std::size_t k = height; k-- > 0;) {
        const std::size_t at = bits.size();
        bits.resize(at + stride);
        convert(src + k * srcStride, width, rowBytes, pixels, bits.data() + at);
    }
    return bits;
}

void ConvertRowsInto(RowConversion conversion, std::size_t width, std::size_t height,
                     std::size_t first, std::size_t count, const std::uint8_t* src,
                     std::size_t srcStride, std::size_t rowBytes, const PixelTable* pixels,
                     std::size_t stride, std::uint8_t* bits) {
    const Row convert = RowFunction(conversion);
    for (std::size_t k = 0; k < count; ++k) {
        convert(src + k * srcStride, width, rowBytes, pixels,
                bits + (height - 1 - first - k) * stride);
    }
}

} // namespace orvane
