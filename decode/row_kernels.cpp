// The row conversions of bitmap construction, built once per kernel set (cmake/Kernels.cmake
// compiles this file with each set's instruction-set flags): plain loops without branches that
// the compiler vectorises with what the set offers (byte shuffles for 3-byte pixels need SSSE3,
// which the SSE4.1 and AVX2 sets have). Every set computes the same bytes.
#include "decode/row_kernels.h"

#include <cstring>

namespace orvane {

namespace {

void CopyRow(const std::uint8_t* src, std::size_t, std::size_t rowBytes, const std::uint8_t*,
             std::uint8_t* dst) {
    std::memcpy(dst, src, rowBytes);
}

void Widen2BitRow(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                  const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[x] = static_cast<std::uint8_t>((src[x / 4] >> (2 * (3 - x % 4))) & 3);
    }
}

void HighByteRow(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                 const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[x] = src[2 * x];
    }
}

void SwapRGB8Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                 const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
    }
}

// Two passes over the row while it is in cache, each of which vectorises: the high bytes, then
// the swap of red and blue in place.
void SwapRGB16Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                  const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < 3 * width; ++i) {
        dst[i] = src[2 * i];
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t red = dst[3 * x];
        dst[3 * x] = dst[3 * x + 2];
        dst[3 * x + 2] = red;
    }
}

void GreyAlpha8Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                   const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t g = src[2 * x];
        dst[4 * x] = g;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = g;
        dst[4 * x + 3] = src[2 * x + 1];
    }
}

void GreyAlpha16Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                    const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t g = src[4 * x];
        dst[4 * x] = g;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = g;
        dst[4 * x + 3] = src[4 * x + 2];
    }
}

void SwapRGBA8Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                  const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[4 * x] = src[4 * x + 2];
        dst[4 * x + 1] = src[4 * x + 1];
        dst[4 * x + 2] = src[4 * x];
        dst[4 * x + 3] = src[4 * x + 3];
    }
}

void SwapRGBA16Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                   const std::uint8_t*, std::uint8_t* __restrict dst) {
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
                     const std::uint8_t* pixels, std::uint8_t* __restrict dst) {
    constexpr std::size_t perByte = 8 / B;
    constexpr unsigned mask = (1u << B) - 1;
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned shift = B * (perByte - 1 - x % perByte);
        const unsigned p = (src[x / perByte] >> shift) & mask;
        std::memcpy(dst + 4 * x, pixels + 4 * p, 4);
    }
}

} // namespace

template <>
ConvertRowFn RowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(RowConversion conversion) {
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

} // namespace orvane
