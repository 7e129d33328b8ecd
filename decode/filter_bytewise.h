// The unfiltering kernels that work one byte at a time: the Paeth predictor without branches (the
// one scalar Paeth of the component), Up, and Sub, Average and Paeth for any filter unit. Built
// into every kernel set (decode/filter_kernels.cpp); the predictor also serves the plain filter
// operations. Everything here has internal linkage: each set's build keeps its own copy, and no
// function compiled for one instruction set is merged by the linker into another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace orvane::filters {
namespace {

// The Paeth prediction without branches: of a, b and c the one closest to a + b - c, ties going
// to a, then b. pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|. The choices compile to
// conditional moves, so that no data-dependent branch is left to mispredict.
inline int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    // a unless b is strictly nearer, then that unless c is strictly nearer still: the same
    // choice as "a if pa <= pb and pa <= pc, else b if pb <= pc, else c".
    const bool takeB = pb < pa;
    const int best = takeB ? pb : pa;
    const int choice = takeB ? b : a;
    return pc < best ? c : choice;
}

// Up: row[x] += prior[x]. Independent bytes: the compiler vectorises it.
inline void UpRow(std::uint8_t* __restrict row, const std::uint8_t* __restrict prior,
                  std::size_t n) {
    for (std::size_t x = 0; x < n; ++x) {
        row[x] = static_cast<std::uint8_t>(row[x] + prior[x]);
    }
}

// The reconstructions one byte at a time, U bytes apart (U = 0: `unit` bytes apart, for units
// no image format has); `prior` is null for the first row (a prior row of zeros: Up changes
// nothing, Average adds a / 2, Paeth is Sub). For a fixed U the left and upper-left bytes of the
// U lanes are carried in registers from pixel to pixel rather than read back from the row just
// written.
template <std::size_t Fixed>
struct Bytewise {
    static void Sub(std::uint8_t* row, std::size_t n, std::size_t unit) {
        if constexpr (Fixed == 0) {
            for (std::size_t x = unit; x < n; ++x) {
                row[x] = static_cast<std::uint8_t>(row[x] + row[x - unit]);
            }
        } else {
            unsigned a[Fixed] = {};
            for (std::size_t x = 0; x + Fixed <= n; x += Fixed) {
                for (std::size_t k = 0; k < Fixed; ++k) {
                    a[k] = (row[x + k] + a[k]) & 0xFFu;
                    row[x + k] = static_cast<std::uint8_t>(a[k]);
                }
            }
        }
    }
    static void Average(std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                        std::size_t unit) {
        const std::size_t U = Fixed != 0 ? Fixed : unit;
        if constexpr (Fixed == 0) {
            for (std::size_t x = 0; x < n; ++x) {
                const unsigned a = x >= U ? row[x - U] : 0;
                const unsigned b = prior != nullptr ? prior[x] : 0;
                row[x] = static_cast<std::uint8_t>(row[x] + ((a + b) >> 1));
            }
        } else {
            unsigned a[Fixed] = {};
            for (std::size_t x = 0; x + Fixed <= n; x += Fixed) {
                for (std::size_t k = 0; k < Fixed; ++k) {
                    const unsigned b = prior != nullptr ? prior[x + k] : 0;
                    a[k] = (row[x + k] + ((a[k] + b) >> 1)) & 0xFFu;
                    row[x + k] = static_cast<std::uint8_t>(a[k]);
                }
            }
        }
    }
    static void Paeth(std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                      std::size_t unit) {
        if (prior == nullptr) {
            Sub(row, n, unit);
            return;
        }
        if constexpr (Fixed == 0) {
            for (std::size_t x = 0; x < n; ++x) {
                const int a = x >= unit ? row[x - unit] : 0;
                const int c = x >= unit ? prior[x - unit] : 0;
                row[x] = static_cast<std::uint8_t>(row[x] + filters::Paeth(a, prior[x], c));
            }
        } else {
            int a[Fixed] = {};
            int c[Fixed] = {};
            for (std::size_t x = 0; x + Fixed <= n; x += Fixed) {
                for (std::size_t k = 0; k < Fixed; ++k) {
                    const int b = prior[x + k];
                    a[k] = (row[x + k] + filters::Paeth(a[k], b, c[k])) & 0xFF;
                    row[x + k] = static_cast<std::uint8_t>(a[k]);
                    c[k] = b;
                }
            }
        }
    }
};

} // namespace
} // namespace orvane::filters
