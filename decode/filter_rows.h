// Unfiltering: every scanline reconstructed in place in the inflated data, with each filter
// specialised by filter unit and built once per kernel set. It gives exactly the bytes of the
// tests' plain filters (tests/support/plain_steps.h), which stay the definitions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"

namespace orvane {

/// Rows the kernels may reconstruct together (runs of Paeth rows): a caller that unfilters an image
/// in batches keeps each batch but the last a multiple of this many rows, so that the batches take
/// exactly as long as the whole.
inline constexpr std::size_t kUnfilterRowGroup = 8;

/// Reconstructs `rows` scanlines of `length` bytes at `data`, in place and in order, with the
/// kernels of `set`: byte 0 of each is its filter type and is left as it is; bytes 1 to
/// length - 1 become the raw row, the previous scanline's raw row (all zero for the first)
/// serving as the prior row. `unit` is the filter unit (a value below 1 counts as 1). Filter
/// types 5 to 255 leave their row as stored. Every set gives the same bytes.
void UnfilterInPlace(KernelSet set, std::uint8_t* data, std::size_t rows, std::size_t length,
                     std::int32_t unit);

/// UnfilterInPlace over scanlines that follow others: `prior` is the raw row (length - 1 bytes,
/// without its filter-type byte) of the scanline before the first, wherever it is held, or null
/// when the first is the image's first.
void UnfilterInPlace(KernelSet set, std::uint8_t* data, std::size_t rows, std::size_t length,
                     std::int32_t unit, const std::uint8_t* prior);

} // namespace orvane
