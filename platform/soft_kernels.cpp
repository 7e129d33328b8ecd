// The software device's row painting and capture, built once per kernel set
// (cmake/Kernels.cmake compiles this file with each set's instruction-set flags): plain loops
// that the compiler vectorises with what the set offers. Every set writes the same pixels.
#include "platform/soft_kernels.h"

namespace orvane::soft {

// Each bit count has its own loop.
template <>
void PaintRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(const std::uint8_t* __restrict row,
                                                       std::int64_t c0, std::int64_t c1,
                                                       std::uint16_t bitCount,
                                                       const std::uint32_t* __restrict table,
                                                       std::uint32_t* __restrict line) {
    switch (bitCount) {
    case 1:
        for (std::int64_t c = c0; c < c1; ++c) {
            line[c] = table[(row[c >> 3] >> (7 - (c & 7))) & 1u];
        }
        break;
    case 4:
        for (std::int64_t c = c0; c < c1; ++c) {
            line[c] = table[(row[c >> 1] >> ((c & 1) != 0 ? 0 : 4)) & 0xFu];
        }
        break;
    case 8:
        for (std::int64_t c = c0; c < c1; ++c) {
            line[c] = table[row[c]];
        }
        break;
    case 24:
        for (std::int64_t c = c0; c < c1; ++c) {
            line[c] = std::uint32_t{row[3 * c]} | std::uint32_t{row[3 * c + 1]} << 8 |
                      std::uint32_t{row[3 * c + 2]} << 16;
        }
        break;
    default: // 32
        for (std::int64_t c = c0; c < c1; ++c) {
            line[c] = std::uint32_t{row[4 * c]} | std::uint32_t{row[4 * c + 1]} << 8 |
                      std::uint32_t{row[4 * c + 2]} << 16;
        }
        break;
    }
}

template <>
void CaptureRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(const std::uint32_t* __restrict line,
                                                         std::int64_t width,
                                                         std::int64_t bytesPerPixel,
                                                         std::uint8_t* __restrict row) {
    if (bytesPerPixel == 3) {
        for (std::int64_t c = 0; c < width; ++c) {
            row[3 * c] = static_cast<std::uint8_t>(line[c]);
            row[3 * c + 1] = static_cast<std::uint8_t>(line[c] >> 8);
            row[3 * c + 2] = static_cast<std::uint8_t>(line[c] >> 16);
        }
    } else {
        for (std::int64_t c = 0; c < width; ++c) {
            row[4 * c] = static_cast<std::uint8_t>(line[c]);
            row[4 * c + 1] = static_cast<std::uint8_t>(line[c] >> 8);
            row[4 * c + 2] = static_cast<std::uint8_t>(line[c] >> 16);
            row[4 * c + 3] = 0;
        }
    }
}

} // namespace orvane::soft
