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

// 8-bit RGB (C = 3) or RGBA (C = 4) to BGR or BGRA.
template <std::size_t C>
void SwapRedBlue8Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                     const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[C * x] = src[C * x + 2];
        dst[C * x + 1] = src[C * x + 1];
        dst[C * x + 2] = src[C * x];
        if constexpr (C == 4) {
            dst[C * x + 3] = src[C * x + 3];
        }
    }
}

// 16-bit RGB (C = 3) or RGBA (C = 4) to BGR or BGRA of the high bytes, in two passes over the
// row while it is in cache: the high bytes, which vectorise in every set, then the swap of red
// and blue in place (vectorised for 3-byte pixels where the set has byte shuffles). The 8-bit
// rows' one pass, over samples 2 bytes apart, would leave the SSE2 set no vector code at all.
template <std::size_t C>
void SwapRedBlue16Row(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                      const std::uint8_t*, std::uint8_t* __restrict dst) {
    HighByteRow(src, C * width, 0, nullptr, dst);
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t red = dst[C * x];
        dst[C * x] = dst[C * x + 2];
        dst[C * x + 2] = red;
    }
}

// Grey and alpha samples of S bytes each (1 or 2) to grey, grey, grey, alpha of their high
// bytes.
template <std::size_t S>
void GreyAlphaRow(const std::uint8_t* __restrict src, std::size_t width, std::size_t,
                  const std::uint8_t*, std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t g = src[2 * S * x];
        dst[4 * x] = g;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = g;
        dst[4 * x + 3] = src[2 * S * x + S];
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
        return SwapRedBlue8Row<3>;
    case RowConversion::SwapRGB16:
        return SwapRedBlue16Row<3>;
    case RowConversion::GreyAlpha8:
        return GreyAlphaRow<1>;
    case RowConversion::GreyAlpha16:
        return GreyAlphaRow<2>;
    case RowConversion::SwapRGBA8:
        return SwapRedBlue8Row<4>;
    case RowConversion::SwapRGBA16:
        return SwapRedBlue16Row<4>;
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
