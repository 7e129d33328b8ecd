#include "decode/filter_rows.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
// On x86-64 ELF hosts the Paeth filter also has an SSE4.1 version, chosen at run time.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define ORVANE_PAETH_SSE41 1
#include <smmintrin.h>
#endif
#endif

namespace orvane {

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
void UpRow(std::uint8_t* __restrict row, const std::uint8_t* __restrict prior, std::size_t n) {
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
                row[x] = static_cast<std::uint8_t>(row[x] + orvane::Paeth(a, prior[x], c));
            }
        } else {
            int a[Fixed] = {};
            int c[Fixed] = {};
            for (std::size_t x = 0; x + Fixed <= n; x += Fixed) {
                for (std::size_t k = 0; k < Fixed; ++k) {
                    const int b = prior[x + k];
                    a[k] = (row[x + k] + orvane::Paeth(a[k], b, c[k])) & 0xFF;
                    row[x + k] = static_cast<std::uint8_t>(a[k]);
                    c[k] = b;
                }
            }
        }
    }
};

#if defined(__SSE2__)

// One pixel of U bytes (2 to 8) at a time, its bytes in the 16-bit lanes of one register: the
// bytes of a pixel are independent, only pixel after pixel is a chain. Rows of such units hold
// whole pixels, so n is a multiple of U; loads and stores touch exactly U bytes.
template <std::size_t U>
struct Pixelwise {
    // Loads and stores go through general registers, never through a stack temporary: a load
    // wider than the stores just made to the same place would stall the chain.
    static std::uint32_t Bytes4(const std::uint8_t* p, std::size_t count) {
        std::uint32_t v = 0;
        switch (count) {
        case 4:
            std::memcpy(&v, p, 4);
            break;
        case 3: {
            std::uint16_t low = 0;
            std::memcpy(&low, p, 2);
            v = std::uint32_t{low} | std::uint32_t{p[2]} << 16;
            break;
        }
        case 2: {
            std::uint16_t low = 0;
            std::memcpy(&low, p, 2);
            v = low;
            break;
        }
        default:
            v = p[0];
            break;
        }
        return v;
    }
    static void Put4(std::uint8_t* p, std::uint32_t v, std::size_t count) {
        switch (count) {
        case 4:
            std::memcpy(p, &v, 4);
            break;
        case 3: {
            const auto low = static_cast<std::uint16_t>(v);
            std::memcpy(p, &low, 2);
            p[2] = static_cast<std::uint8_t>(v >> 16);
            break;
        }
        case 2: {
            const auto low = static_cast<std::uint16_t>(v);
            std::memcpy(p, &low, 2);
            break;
        }
        default:
            p[0] = static_cast<std::uint8_t>(v);
            break;
        }
    }
    static __m128i Load(const std::uint8_t* p) {
        __m128i bytes;
        if constexpr (U == 8) {
            bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        } else if constexpr (U > 4) {
            bytes = _mm_set_epi32(0, 0, static_cast<int>(Bytes4(p + 4, U - 4)),
                                  static_cast<int>(Bytes4(p, 4)));
        } else {
            bytes = _mm_cvtsi32_si128(static_cast<int>(Bytes4(p, U)));
        }
        return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    }
    static void Store(std::uint8_t* p, __m128i lanes) {
        const __m128i bytes = _mm_packus_epi16(lanes, lanes);
        if constexpr (U == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
        } else if constexpr (U > 4) {
            Put4(p, static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)), 4);
            Put4(p + 4, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4))),
                 U - 4);
        } else {
            Put4(p, static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)), U);
        }
    }
    static __m128i Low(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0xFF)); }
    static __m128i Abs(__m128i v) {
        return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
    }
    static __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
    }

    static void Sub(std::uint8_t* row, std::size_t n, std::size_t) {
        __m128i a = _mm_setzero_si128();
        for (std::size_t x = 0; x + U <= n; x += U) {
            a = Low(_mm_add_epi16(Load(row + x), a));
            Store(row + x, a);
        }
    }
    static void Average(std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                        std::size_t unit) {
        if (prior == nullptr) {
            Bytewise<U>::Average(row, prior, n, unit);
            return;
        }
        __m128i a = _mm_setzero_si128();
        for (std::size_t x = 0; x + U <= n; x += U) {
            const __m128i b = Load(prior + x);
            a = Low(_mm_add_epi16(Load(row + x), _mm_srli_epi16(_mm_add_epi16(a, b), 1)));
            Store(row + x, a);
        }
    }
    static void Paeth(std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                      std::size_t unit) {
        if (prior == nullptr) {
            Sub(row, n, unit);
            return;
        }
#if defined(ORVANE_PAETH_SSE41)
        if (__builtin_cpu_supports("sse4.1")) {
            PaethSse41(row, prior, n);
            return;
        }
#endif
        __m128i a = _mm_setzero_si128();
        __m128i c = _mm_setzero_si128();
        for (std::size_t x = 0; x + U <= n; x += U) {
            const __m128i b = Load(prior + x);
            const __m128i bc = _mm_sub_epi16(b, c);
            const __m128i ac = _mm_sub_epi16(a, c);
            const __m128i pa = Abs(bc);
            const __m128i pb = Abs(ac);
            const __m128i pc = Abs(_mm_add_epi16(ac, bc));
            // a unless b is strictly nearer, then that unless c is strictly nearer still.
            const __m128i takeB = _mm_cmpgt_epi16(pa, pb);
            const __m128i best = _mm_min_epi16(pa, pb);
            const __m128i choice = Select(takeB, b, a);
            const __m128i predicted = Select(_mm_cmpgt_epi16(best, pc), c, choice);
            a = Low(_mm_add_epi16(Load(row + x), predicted));
            Store(row + x, a);
            c = b;
        }
    }

#if defined(ORVANE_PAETH_SSE41)
    // The same chain with SSE4.1's one-instruction absolute value and byte blend, on
    // processors that have them: fewer steps from one pixel to the next.
    __attribute__((target("sse4.1"))) static void
    PaethSse41(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
        __m128i a = _mm_setzero_si128();
        __m128i c = _mm_setzero_si128();
        const __m128i low = _mm_set1_epi16(0xFF);
        for (std::size_t x = 0; x + U <= n; x += U) {
            const __m128i b = Load(prior + x);
            const __m128i bc = _mm_sub_epi16(b, c);
            const __m128i ac = _mm_sub_epi16(a, c);
            const __m128i pa = _mm_abs_epi16(bc);
            const __m128i pb = _mm_abs_epi16(ac);
            const __m128i pc = _mm_abs_epi16(_mm_add_epi16(ac, bc));
            const __m128i choice = _mm_blendv_epi8(a, b, _mm_cmpgt_epi16(pa, pb));
            const __m128i best = _mm_min_epi16(pa, pb);
            const __m128i predicted = _mm_blendv_epi8(choice, c, _mm_cmpgt_epi16(best, pc));
            a = _mm_and_si128(_mm_add_epi16(Load(row + x), predicted), low);
            Store(row + x, a);
            c = b;
        }
    }
#endif
};

template <std::size_t U>
using Kernels = std::conditional_t<(U >= 2 && U <= 8), Pixelwise<U>, Bytewise<U>>;

// Eight consecutive Paeth rows of one-byte units at once. Within one row every byte waits for
// the one before it; across rows the wait is only for the bytes above. So row k runs k bytes
// behind row k - 1, one row per 16-bit lane: at step t lane k reconstructs byte t - k of row k,
// its up and upper-left bytes being what lane k - 1 produced one and two steps before. Lane 0
// takes them from `prior` (the row above the eight, or null for zeros). The same bytes as
// eight rows reconstructed one after another.
class DiagonalPaeth {
public:
    static constexpr std::size_t kRows = 8;

    DiagonalPaeth(std::uint8_t* firstRow, std::size_t length, const std::uint8_t* prior,
                  std::size_t n)
        : first_(firstRow), length_(length), prior_(prior), n_(n) {}

    void Run() {
        std::size_t t = 0;
        for (; t < kRows - 1 && t < n_; ++t) {
            Step<true>(t);
        }
        for (; t < n_; ++t) {
            Step<false>(t);
        }
        for (; t < n_ + kRows - 1; ++t) {
            Step<true>(t);
        }
    }

private:
    using Pixel = Pixelwise<2>;

    // One step; `edge` when some lane stands before the start or past the end of its row.
    template <bool edge>
    void Step(std::size_t t) {
        const int up = Byte(prior_, t);
        const int upLeft = t >= 1 ? Byte(prior_, t - 1) : 0;
        const __m128i b = _mm_insert_epi16(_mm_slli_si128(previous_, 2), up, 0);
        const __m128i c = _mm_insert_epi16(_mm_slli_si128(beforePrevious_, 2), upLeft, 0);
        const __m128i a = previous_;
        const __m128i f = Gather<edge>(t, std::make_index_sequence<kRows>{});

        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = Pixel::Abs(bc);
        const __m128i pb = Pixel::Abs(ac);
        const __m128i pc = Pixel::Abs(_mm_add_epi16(ac, bc));
        const __m128i choice = Pixel::Select(_mm_cmpgt_epi16(pa, pb), b, a);
        const __m128i best = _mm_min_epi16(pa, pb);
        const __m128i predicted = Pixel::Select(_mm_cmpgt_epi16(best, pc), c, choice);
        __m128i out = Pixel::Low(_mm_add_epi16(f, predicted));
        if constexpr (edge) {
            // Lanes that have not started hold 0: the left and upper-left bytes of a row's
            // first byte.
            const auto started = static_cast<short>(t < kRows ? t : kRows - 1);
            out =
                _mm_and_si128(out, _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(started + 1)),
                                                   _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
        }
        Scatter<edge>(t, out, std::make_index_sequence<kRows>{});
        beforePrevious_ = previous_;
        previous_ = out;
    }

    int Byte(const std::uint8_t* row, std::size_t x) const {
        return row != nullptr && x < n_ ? row[x] : 0;
    }
    std::uint8_t* Row(std::size_t k) const { return first_ + k * length_; }

    template <bool edge, std::size_t... K>
    __m128i Gather(std::size_t t, std::index_sequence<K...>) const {
        __m128i f = _mm_setzero_si128();
        ((f = _mm_insert_epi16(f, Filtered<edge>(K, t), static_cast<int>(K))), ...);
        return f;
    }
    template <bool edge>
    int Filtered(std::size_t k, std::size_t t) const {
        if constexpr (edge) {
            if (t < k || t - k >= n_) {
                return 0;
            }
        }
        return Row(k)[t - k];
    }
    template <bool edge, std::size_t... K>
    void Scatter(std::size_t t, __m128i out, std::index_sequence<K...>) const {
        (Put<edge>(K, t, _mm_extract_epi16(out, static_cast<int>(K))), ...);
    }
    template <bool edge>
    void Put(std::size_t k, std::size_t t, int value) const {
        if constexpr (edge) {
            if (t < k || t - k >= n_) {
                return;
            }
        }
        Row(k)[t - k] = static_cast<std::uint8_t>(value);
    }

    std::uint8_t* first_;
    std::size_t length_;
    const std::uint8_t* prior_;
    std::size_t n_;
    __m128i previous_ = _mm_setzero_si128();
    __m128i beforePrevious_ = _mm_setzero_si128();
};

#define ORVANE_DIAGONAL_PAETH 1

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
void Walk(std::uint8_t* data, std::size_t rows, std::size_t length, std::size_t unit) {
    using K = Kernels<U>;
    const std::size_t n = length - 1;
    const std::uint8_t* prior = nullptr;
    for (std::size_t i = 0; i < rows; ++i) {
        std::uint8_t* line = data + i * length;
        std::uint8_t* row = line + 1;
#if defined(ORVANE_DIAGONAL_PAETH)
        if constexpr (U == 1) {
            if (line[0] == 4 && EightPaethRows(line, rows - i, length)) {
                DiagonalPaeth(row, length, prior, n).Run();
                i += DiagonalPaeth::kRows - 1;
                prior = row + (DiagonalPaeth::kRows - 1) * length;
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

void UnfilterInPlace(std::uint8_t* data, std::size_t rows, std::size_t length, std::int32_t unit) {
    if (length < 2 || rows == 0) {
        return; // rows of no bytes: nothing to reconstruct
    }
    const std::size_t u = unit > 1 ? static_cast<std::size_t>(unit) : 1;
    // The specialised walks take rows of whole pixels, as every image format has; anything else
    // takes the general one.
    switch ((length - 1) % u == 0 ? u : 0) {
    case 1:
        Walk<1>(data, rows, length, u);
        break;
    case 2:
        Walk<2>(data, rows, length, u);
        break;
    case 3:
        Walk<3>(data, rows, length, u);
        break;
    case 4:
        Walk<4>(data, rows, length, u);
        break;
    case 6:
        Walk<6>(data, rows, length, u);
        break;
    case 8:
        Walk<8>(data, rows, length, u);
        break;
    default: // units of no image format
        Walk<0>(data, rows, length, u);
        break;
    }
}

} // namespace orvane
