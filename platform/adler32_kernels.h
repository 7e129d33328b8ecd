// The Adler-32 kernel family: platform/adler32_kernels.cpp, built once per kernel set, defines
// Adler32Kernel<set>::Run for its set. Reached through KernelFor (base/kernel_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"

namespace orvane::platform {

template <KernelSet>
struct Adler32Kernel {
    /// The Adler-32 value of `size` bytes at `data` following the value `adler` of what came
    /// before (1 for nothing): the value Adler32 (platform/adler32_sum.h) gives.
    static std::uint32_t Run(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
};

/// True when the set's kernel sums several bytes a step (SSE4.1 and AVX2); the others sum one
/// byte at a time, no faster than an inflater's own sum.
constexpr bool Adler32KernelSumsVectors(KernelSet set) {
    return set == KernelSet::SSE41 || set == KernelSet::AVX2;
}

} // namespace orvane::platform
