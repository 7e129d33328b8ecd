/*
 * Screens out empty input and clamps the unit, then hands all the rows to one kernel chosen by
 * set.
 */
#include "decode/filter_rows.h"

#include "decode/filter_kernels.h"

namespace orvane {

void UnfilterInPlace(KernelSet set, std::uint8_t* data, std::size_t rows, std::size_t length,
                     std::int32_t unit) {
    UnfilterInPlace(set, data, rows, length, unit, nullptr);
}

void UnfilterInPlace(KernelSet set, std::uint8_t* data, std::size_t rows, std::size_t length,
                     std::int32_t unit, const std::uint8_t* prior) {
    if (length < 2 || rows == 0) {
        return; // rows of no bytes: nothing to reconstruct
    }
    // Clamped before the cast: a unit of -1 would otherwise wrap to a huge size_t.
    const std::size_t u = unit > 1 ? static_cast<std::size_t>(unit) : 1;
    KernelFor<UnfilterKernel>(set)(data, rows, length, u, prior);
}

} // namespace orvane
