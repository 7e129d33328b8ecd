// The plain-pixel rows, built once per kernel set (cmake/Kernels.cmake compiles this file with
// each set's instruction-set flags): loops without branches over whole pixels, which the compiler
// vectorises with what the set offers (the byte shuffles of 3-byte pixels need SSSE3, which the
// SSE4.1 and AVX2 sets have). Index rows are table look-ups in every set. Every set computes the
// same bytes.
#include "render/pixel_kernels.h"

#include <cstring>

namespace orvane {

namespace {

// Blue, green, red (and alpha) of N-byte pixels, in the order of the target format.
template <std::size_t N>
void ToRGBA(const std::uint8_t* __restrict src, std::size_t width, const std::uint8_t*,
            std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[4 * x] = src[N * x + 2];
        dst[4 * x + 1] = src[N * x + 1];
        dst[4 * x + 2] = src[N * x];
        dst[4 * x + 3] = N == 4 ? src[N * x + 3] : 255;
    }
}

template <std::size_t N>
void ToBGRA(const std::uint8_t* __restrict src, std::size_t width, const std::uint8_t*,
            std::uint8_t* __restrict dst) {
    if constexpr (N == 4) {
        std::memcpy(dst, src, 4 * width);
    } else {
        for (std::size_t x = 0; x < width; ++x) {
            dst[4 * x] = src[N * x];
            dst[4 * x + 1] = src[N * x + 1];
            dst[4 * x + 2] = src[N * x + 2];
            dst[4 * x + 3] = 255;
        }
    }
}

template <std::size_t N>
void ToRGB(const std::uint8_t* __restrict src, std::size_t width, const std::uint8_t*,
           std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[3 * x] = src[N * x + 2];
        dst[3 * x + 1] = src[N * x + 1];
        dst[3 * x + 2] = src[N * x];
    }
}

template <std::size_t N>
void ToGrey(const std::uint8_t* __restrict src, std::size_t width, const std::uint8_t*,
            std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        dst[x] = GreyLevel(src[N * x + 2], src[N * x + 1], src[N * x]);
    }
}

// Colour-table indices of B bits to the table's pixels of P bytes.
template <int B, std::size_t P>
void FromIndex(const std::uint8_t* __restrict src, std::size_t width,
               const std::uint8_t* __restrict table, std::uint8_t* __restrict dst) {
    constexpr std::size_t perByte = 8 / B;
    constexpr unsigned mask = (1u << B) - 1;
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned shift = B * (perByte - 1 - x % perByte);
        const unsigned p = (src[x / perByte] >> shift) & mask;
        std::memcpy(dst + P * x, table + 4 * p, P);
    }
}

template <int B>
PixelRowFn FromIndexTo(PixelFormat format) {
    switch (PixelBytes(format)) {
    case 1:
        return FromIndex<B, 1>;
    case 3:
        return FromIndex<B, 3>;
    default:
        return FromIndex<B, 4>;
    }
}

template <std::size_t N>
PixelRowFn FromColour(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGBA8:
        return ToRGBA<N>;
    case PixelFormat::RGB8:
        return ToRGB<N>;
    case PixelFormat::BGRA8:
        return ToBGRA<N>;
    case PixelFormat::Grey8:
        return ToGrey<N>;
    }
    return ToRGBA<N>;
}

} // namespace

template <>
PixelRowFn PixelRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(PixelSource source,
                                                             PixelFormat format) {
    switch (source) {
    case PixelSource::Index1:
        return FromIndexTo<1>(format);
    case PixelSource::Index4:
        return FromIndexTo<4>(format);
    case PixelSource::Index8:
        return FromIndexTo<8>(format);
    case PixelSource::BGR:
        return FromColour<3>(format);
    case PixelSource::BGRA:
        return FromColour<4>(format);
    }
    return FromColour<4>(format);
}

} // namespace orvane
