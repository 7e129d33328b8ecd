// The row blend, built once per kernel set (cmake/Kernels.cmake compiles this file with each
// set's instruction-set flags). The formula alone, with no shortcut: it gives the source at
// alpha 255 and the device at alpha 0, and a loop without branches vectorises.
#include "render/blend_kernels.h"

namespace orvane {

template <>
void BlendRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(const std::uint8_t* __restrict src,
                                                       std::size_t width,
                                                       std::uint8_t* __restrict row) {
    for (std::size_t c = 0; c < width; ++c) {
        const unsigned alpha = src[4 * c + 3];
        const unsigned keep = 255 - alpha;
        row[3 * c] = static_cast<std::uint8_t>((keep * row[3 * c] + alpha * src[4 * c] + 255) >> 8);
        row[3 * c + 1] =
            static_cast<std::uint8_t>((keep * row[3 * c + 1] + alpha * src[4 * c + 1] + 255) >> 8);
        row[3 * c + 2] =
            static_cast<std::uint8_t>((keep * row[3 * c + 2] + alpha * src[4 * c + 2] + 255) >> 8);
    }
}

} // namespace orvane
