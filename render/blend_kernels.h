// The blend kernel family: render/blend_kernels.cpp, built once per kernel set, defines
// BlendRowKernel<set>::Run for its set. Reached through KernelFor (base/kernel_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"

namespace orvane {

template <KernelSet>
struct BlendRowKernel {
    /// Blends one row of `width` source pixels (4 bytes each: blue, green, red, alpha) over the
    /// 3-byte device pixels of `row`, in place: ((255 - alpha) x device + alpha x source + 255)
    /// \ 256 for each channel.
    static void Run(const std::uint8_t* src, std::size_t width, std::uint8_t* row);
};

} // namespace orvane
