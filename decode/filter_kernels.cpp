// The unfiltering walk over the rows, built once per kernel set (cmake/Kernels.cmake compiles
// this file with each set's instruction-set flags and ORVANE_KERNEL_SET naming the set). The
// scalar set reconstructs one byte at a time; the vector sets one pixel at a time for units of
// 2 to 8 bytes, runs of eight Paeth rows of one-byte units together, and, where the set has
// SSE4.1, pairs of Paeth rows of pixels of up to four bytes together.
#include "decode/filter_kernels.h"
#include "decode/filter_rows.h"

#include <type_traits>

#include "decode/filter_bytewise.h"
#if ORVANE_KERNEL_VECTOR
#include "decode/filter_pixelwise.h"
#endif

namespace orvane {

namespace {

using filters::Bytewise;
using filters::UpRow;

#if ORVANE_KERNEL_VECTOR

using filters::DiagonalPaeth;
using filters::Pixelwise;

template <std::size_t U>
using Kernels = std::conditional_t<(U >= 2 && U <= 8), Pixelwise<U>, Bytewise<U>>;

static_assert(kUnfilterRowGroup % DiagonalPaeth::kRows == 0 && kUnfilterRowGroup % 2 == 0,
              "batches of whole groups keep runs of Paeth rows and pairs of them whole");

// True when the scanline at `line` and the seven after it (of the `left` that remain) are all
// Paeth rows.
bool EightPaethRows(const std::uint8_t* line, std::size_t left, std::size_t length) {
    if (left < DiagonalPaeth::kRows) {
        return false;
    }
    for (std::size_t k = 0; k < DiagonalPaeth::kRows; ++k) {
        if (line[k * length] != 4) {
            return false;
        }
    }
    return true;
}

// The pixel-wise kernels that reconstruct two Paeth rows together.
template <class K>
constexpr bool kPairs = false;
template <std::size_t U>
constexpr bool kPairs<Pixelwise<U>> = Pixelwise<U>::kPairs;

#else

template <std::size_t U>
using Kernels = Bytewise<U>;

#endif

template <std::size_t U>
void Walk(std::uint8_t* data, std::size_t rows, std::size_t length, std::size_t unit,
          const std::uint8_t* prior) {
    using K = Kernels<U>;
    const std::size_t n = length - 1;
    for (std::size_t i = 0; i < rows; ++i) {
        std::uint8_t* line = data + i * length;
        std::uint8_t* row = line + 1;
#if ORVANE_KERNEL_VECTOR
        if constexpr (U == 1) {
            if (line[0] == 4 && EightPaethRows(line, rows - i, length)) {
                DiagonalPaeth(row, length, prior, n).Run();
                i += DiagonalPaeth::kRows - 1;
                prior = row + (DiagonalPaeth::kRows - 1) * length;
                continue;
            }
        }
        if constexpr (kPairs<K>) {
            // Two Paeth rows in a row below a real prior row: reconstructed together.
            if (line[0] == 4 && prior != nullptr && i + 1 < rows && line[length] == 4) {
                K::PaethPair(row, row + length, prior, n);
                ++i;
                prior = row + length;
                continue;
            }
        }
#endif
        switch (line[0]) {
        case 1:
            K::Sub(row, n, unit);
            break;
        case 2:
            if (prior != nullptr) {
                UpRow(row, prior, n);
            }
            break;
        case 3:
            K::Average(row, prior, n, unit);
            break;
        case 4:
            K::Paeth(row, prior, n, unit);
            break;
        default: // 0, and 5 to 255: as stored
            break;
        }
        prior = row;
    }
}

} // namespace

template <>
void UnfilterKernel<KernelSet::ORVANE_KERNEL_SET>::Run(std::uint8_t* data, std::size_t rows,
                                                       std::size_t length, std::size_t unit,
                                                       const std::uint8_t* prior) {
    // The specialised walks take rows of whole pixels, as every image format has; anything else
    // takes the general one.
    switch ((length - 1) % unit == 0 ? unit : 0) {
    case 1:
        Walk<1>(data, rows, length, unit, prior);
        break;
    case 2:
        Walk<2>(data, rows, length, unit, prior);
        break;
    case 3:
        Walk<3>(data, rows, length, unit, prior);
        break;
    case 4:
        Walk<4>(data, rows, length, unit, prior);
        break;
    case 6:
        Walk<6>(data, rows, length, unit, prior);
        break;
    case 8:
        Walk<8>(data, rows, length, unit, prior);
        break;
    default: // units of no image format
        Walk<0>(data, rows, length, unit, prior);
        break;
    }
}

} // namespace orvane
