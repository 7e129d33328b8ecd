// Heap use of the benchmark process, counted by its own operator new and delete: the bytes held
// now and the most held since the last reset. Allocations that bypass operator new (zlib's
// inflate state, libpng and libspng buffers) are not counted.
#pragma once

#include <cstddef>

namespace orvane::bench {

/// Bytes held through operator new right now.
std::size_t HeldBytes() noexcept;

/// Restarts the peak at the bytes held now.
void ResetPeak() noexcept;

/// The most bytes held at once since the last ResetPeak.
std::size_t PeakBytes() noexcept;

} // namespace orvane::bench
