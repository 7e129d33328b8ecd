#include "decode/filter_rows.h"

#include <type_traits>

#include "decode/filter_bytewise.h"
#if defined(__SSE2__)
#include "decode/filter_pixelwise.h"
#endif

namespace orvane {

namespace {

using filters::Bytewise;
using filters::UpRow;

#if defined(__SSE2__)

using filters::DiagonalPaeth;
using filters::Pixelwise;

template <std::size_t U>
using Kernels = std::conditional_t<(U >= 2 && U <= 8), Pixelwise<U>, Bytewise<U>>;

#else

template <std::size_t U>
using Kernels = Bytewise<U>;

#endif

// True when the scanline at `line` and the seven after it (of the `left` that remain) are all
// Paeth rows.
[[maybe_unused]] bool EightPaethRows(const std::uint8_t* line, std::size_t left,
                                     std::size_t length) {
    if (left < 8) {
        return false;
    }
    for (std::size_t k = 0; k < 8; ++k) {
        if (line[k * length] != 4) {
            return false;
        }
    }
    return true;
}

template <std::size_t U>
void Walk(std::uint8_t* data, std::size_t rows, std::size_t length, std::size_t unit,
          const std::uint8_t* prior) {
    using K = Kernels<U>;
    const std::size_t n = length - 1;
#if defined(ORVANE_PAETH_SSE41)
    [[maybe_unused]] bool pairs = false;
    if constexpr (U >= 2 && U <= 8) {
        pairs = K::kPairs && K::PairsAvailable();
    }
#endif
    for (std::size_t i = 0; i < rows; ++i) {
        std::uint8_t* line = data + i * length;
        std::uint8_t* row = line + 1;
#if defined(__SSE2__)
        if constexpr (U == 1) {
            if (line[0] == 4 && EightPaethRows(line, rows - i, length)) {
                DiagonalPaeth(row, length, prior, n).Run();
                i += DiagonalPaeth::kRows - 1;
                prior = row + (DiagonalPaeth::kRows - 1) * length;
                continue;
            }
        }
#if defined(ORVANE_PAETH_SSE41)
        if constexpr (U >= 2 && U <= 8) {
            if constexpr (K::kPairs) {
                // Two Paeth rows in a row below a real prior row: reconstructed together.
                if (pairs && line[0] == 4 && prior != nullptr && i + 1 < rows &&
                    line[length] == 4) {
                    K::PaethPairSse41(row, row + length, prior, n);
                    ++i;
                    prior = row + length;
                    continue;
                }
            }
        }
#endif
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

void UnfilterInPlace(std::uint8_t* data, std::size_t rows, std::size_t length, std::int32_t unit) {
    UnfilterInPlace(data, rows, length, unit, nullptr);
}

void UnfilterInPlace(std::uint8_t* data, std::size_t rows, std::size_t length, std::int32_t unit,
                     const std::uint8_t* prior) {
    if (length < 2 || rows == 0) {
        return; // rows of no bytes: nothing to reconstruct
    }
    const std::size_t u = unit > 1 ? static_cast<std::size_t>(unit) : 1;
    // The specialised walks take rows of whole pixels, as every image format has; anything else
    // takes the general one.
    switch ((length - 1) % u == 0 ? u : 0) {
    case 1:
        Walk<1>(data, rows, length, u, prior);
        break;
    case 2:
        Walk<2>(data, rows, length, u, prior);
        break;
    case 3:
        Walk<3>(data, rows, length, u, prior);
        break;
    case 4:
        Walk<4>(data, rows, length, u, prior);
        break;
    case 6:
        Walk<6>(data, rows, length, u, prior);
        break;
    case 8:
        Walk<8>(data, rows, length, u, prior);
        break;
    default: // units of no image format
        Walk<0>(data, rows, length, u, prior);
        break;
    }
}

} // namespace orvane