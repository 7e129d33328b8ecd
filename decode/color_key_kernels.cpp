// The colour-key row conversions, built once per kernel set (cmake/Kernels.cmake compiles this
// file with each set's instruction-set flags): plain loops without branches that the compiler
// vectorises with what the set offers. Every set computes the same bytes.
#include "decode/color_key_kernels.h"

namespace orvane {

namespace {

// Both bytes of a sample decide the match, though only the high byte reaches the bitmap. With key
// 0x1234, sample 12 34 gets alpha 0, while 12 35 shows the same grey 0x12 and stays opaque.
// Comparing the output byte alone would clear both.
void Grey16Row(const std::uint8_t* __restrict src, std::size_t width, const ColorKey& key,
               std::uint8_t* __restrict dst) {
    const auto high = static_cast<std::uint8_t>(key.grey >> 8);
    const auto low = static_cast<std::uint8_t>(key.grey);
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t g = src[2 * x];
        const bool keyed = g == high && src[2 * x + 1] == low;
        dst[4 * x] = g;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = g;
        dst[4 * x + 3] = keyed ? 0 : 255;
    }
}

void RGB8Row(const std::uint8_t* __restrict src, std::size_t width, const ColorKey& key,
             std::uint8_t* __restrict dst) {
    // The key fields hold 16 bits, but ReadColorKey has masked them to the bit depth, so at depth
    // 8 narrowing them loses nothing.
    const auto r0 = static_cast<std::uint8_t>(key.red);
    const auto g0 = static_cast<std::uint8_t>(key.green);
    const auto b0 = static_cast<std::uint8_t>(key.blue);
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t r = src[3 * x];
        const std::uint8_t g = src[3 * x + 1];
        const std::uint8_t b = src[3 * x + 2];
        dst[4 * x] = b;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = r;
        dst[4 * x + 3] = r == r0 && g == g0 && b == b0 ? 0 : 255;
    }
}

void RGB16Row(const std::uint8_t* __restrict src, std::size_t width, const ColorKey& key,
              std::uint8_t* __restrict dst) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* p = src + 6 * x;
        // Samples are stored high byte first and joined for the comparison: bytes 01 02 give
        // 0x0102. The pixel itself takes only p[4], p[2] and p[0], the high bytes in blue, green,
        // red order.
        const auto r = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
        const auto g = static_cast<std::uint16_t>(p[2] << 8 | p[3]);
        const auto b = static_cast<std::uint16_t>(p[4] << 8 | p[5]);
        dst[4 * x] = p[4];
        dst[4 * x + 1] = p[2];
        dst[4 * x + 2] = p[0];
        dst[4 * x + 3] = r == key.red && g == key.green && b == key.blue ? 0 : 255;
    }
}

} // namespace

// Each build defines the specialisation of its own set, and the pointer returned leads to that
// build's private row functions.
template <>
KeyedRowFn KeyedRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(KeyedConversion conversion) {
    switch (conversion) {
    case KeyedConversion::Grey16:
        return Grey16Row;
    case KeyedConversion::RGB8:
        return RGB8Row;
    case KeyedConversion::RGB16:
        return RGB16Row;
    }
    // Reached only by a value outside the three enumerators.
    return RGB8Row;
}

} // namespace orvane
