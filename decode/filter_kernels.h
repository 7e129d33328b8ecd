// The unfiltering kernel family: decode/filter_kernels.cpp, built once per kernel set, defines
// UnfilterKernel<set>::Run for its set. Reached through KernelFor (base/kernel_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"

namespace orvane {

template <KernelSet>
struct UnfilterKernel {
    /// UnfilterInPlace over at least one scanline of at least 2 bytes, `unit` at least 1, below
    /// the raw row `prior` (null above the image's first scanline).
    static void Run(std::uint8_t* data, std::size_t rows, std::size_t length, std::size_t unit,
                    const std::uint8_t* prior);
};

} // namespace orvane
