// The unfiltering kernels on SSE registers: one pixel of 2 to 8 bytes at a time, two Paeth rows
// of pixels of up to four bytes at once, and eight Paeth rows of one-byte units at once. Built
// into every vector kernel set (decode/filter_kernels.cpp): the SSE2 set takes the SSE2 forms of
// the absolute value and the lane select, the SSE4.1 and AVX2 sets their one-instruction forms.
// Like filter_bytewise.h, everything here has internal linkage, so that each set's build keeps
// its own copy and the linker never merges code built for one instruction set into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "decode/filter_bytewise.h"

namespace orvane::filters {
namespace {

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
    // A pixel that is not the last of its row, with as few loads as possible: three- and six-byte
    // pixels take one four- or eight-byte load, whose extra bytes (the next pixel's first) land in
    // lanes that are computed alongside but never stored. Lanes never mix, so the stored bytes
    // are those of Load. The last pixel of a row takes Load: its extra bytes may lie past the
    // buffer.
    template <bool kWide>
    static __m128i LoadAt(const std::uint8_t* p) {
        if constexpr (kWide && U == 3) {
            std::uint32_t v = 0;
            std::memcpy(&v, p, 4);
            return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
        } else if constexpr (kWide && U == 6) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                     _mm_setzero_si128());
        } else {
            return Load(p);
        }
    }
    // Every pixel but the last with wide loads, then the last.
    static constexpr bool kSplit = U == 3 || U == 6;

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
    // The sum modulo 256 of two sets of lanes that each hold a byte value (a zero high byte):
    // one byte-wise add, whose low bytes wrap and whose high bytes stay 0 + 0, in place of a
    // 16-bit add and a mask, one step less in every pixel-to-pixel chain.
    static __m128i AddBytes(__m128i u, __m128i v) { return _mm_add_epi8(u, v); }
    static __m128i Abs(__m128i v) {
#if defined(__SSE4_1__)
        return _mm_abs_epi16(v);
#else
        return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
#endif
    }
    // The lanes of ifSet where mask is all ones, of ifClear where it is all zeros.
    static __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
#if defined(__SSE4_1__)
        return _mm_blendv_epi8(ifClear, ifSet, mask);
#else
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
#endif
    }

    // The Paeth prediction of every 16-bit lane: a if |b - c| <= |a - c| and <= |a + b - 2c|,
    // else b if |a - c| <= |a + b - 2c|, else c. That is: a unless b is strictly nearer, then
    // that unless c is strictly nearer still (the branch-free order of filters::Paeth).
    static __m128i PaethPredict(const __m128i a, const __m128i b, const __m128i c) {
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = Abs(bc);
        const __m128i pb = Abs(ac);
        const __m128i pc = Abs(_mm_add_epi16(ac, bc));
        const __m128i choice = Select(_mm_cmpgt_epi16(pa, pb), b, a);
        const __m128i best = _mm_min_epi16(pa, pb);
        return Select(_mm_cmpgt_epi16(best, pc), c, choice);
    }

    static void Sub(std::uint8_t* row, std::size_t n, std::size_t) {
        __m128i a = _mm_setzero_si128();
        std::size_t x = 0;
        if constexpr (kSplit) {
            for (; x + U < n; x += U) {
                a = AddBytes(LoadAt<true>(row + x), a);
                Store(row + x, a);
            }
        }
        for (; x + U <= n; x += U) {
            a = AddBytes(Load(row + x), a);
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
        std::size_t x = 0;
        if constexpr (kSplit) {
            for (; x + U < n; x += U) {
                const __m128i b = LoadAt<true>(prior + x);
                a = AddBytes(LoadAt<true>(row + x), _mm_srli_epi16(_mm_add_epi16(a, b), 1));
                Store(row + x, a);
            }
        }
        for (; x + U <= n; x += U) {
            const __m128i b = Load(prior + x);
            a = AddBytes(Load(row + x), _mm_srli_epi16(_mm_add_epi16(a, b), 1));
            Store(row + x, a);
        }
    }
    static void Paeth(std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                      std::size_t unit) {
        if (prior == nullptr) {
            Sub(row, n, unit);
            return;
        }
        __m128i a = _mm_setzero_si128();
        __m128i c = _mm_setzero_si128();
        std::size_t x = 0;
        if constexpr (kSplit) {
            for (; x + U < n; x += U) {
                PaethStep(LoadAt<true>(prior + x), LoadAt<true>(row + x), a, c);
                Store(row + x, a);
            }
        }
        for (; x + U <= n; x += U) {
            PaethStep(Load(prior + x), Load(row + x), a, c);
            Store(row + x, a);
        }
    }

    // One pixel: a becomes the reconstructed pixel, c the pixel above it.
    static void PaethStep(const __m128i b, const __m128i filtered, __m128i& a, __m128i& c) {
        const __m128i predicted = PaethPredict(a, b, c);
        a = AddBytes(filtered, predicted);
        c = b;
    }

    // Two consecutive Paeth rows of pixels of up to four bytes at once, both below a real prior
    // row: the upper row in the low four lanes, the lower row in the high four, one pixel behind
    // it. Pixel x - 1 of the lower row needs the upper row's pixels x - 1 and x - 2, which the
    // low lanes produced one and two steps before, so both chains advance together and each
    // step finishes two pixels. The same bytes as the two rows reconstructed one after another.
    // Only with SSE4.1's shorter prediction does the pair beat two single rows.
#if defined(__SSE4_1__)
    static constexpr bool kPairs = U <= 4;
#else
    static constexpr bool kPairs = false;
#endif

    // prev: the last step's output (upper pixel t - 1, lower pixel t - 2); prevprev: the one
    // before; up: prior pixel t - 1.
    struct PairState {
        __m128i prev = _mm_setzero_si128();
        __m128i prevprev = _mm_setzero_si128();
        __m128i up = _mm_setzero_si128();
    };

    static void PairStep(PairState& s, const __m128i priorPixel, const __m128i filtered) {
        const __m128i a = s.prev;
        const __m128i b = _mm_unpacklo_epi64(priorPixel, s.prev);
        const __m128i c = _mm_unpacklo_epi64(s.up, s.prevprev);
        const __m128i predicted = PaethPredict(a, b, c);
        s.up = priorPixel;
        s.prevprev = s.prev;
        s.prev = AddBytes(filtered, predicted);
    }

    static void PaethPair(std::uint8_t* upper, std::uint8_t* lower, const std::uint8_t* prior,
                          std::size_t n) {
        static_assert(U <= 4, "a pixel of at most four bytes fills at most four lanes");
        const std::size_t pixels = n / U;
        if (pixels == 0) {
            return;
        }
        PairState state;
        // The lower row has not started: its lanes stay 0, the left neighbour of its first pixel.
        PairStep(state, Load(prior), Load(upper));
        state.prev = _mm_unpacklo_epi64(state.prev, _mm_setzero_si128());
        Store(upper, state.prev);
        std::size_t t = 1;
        if constexpr (kSplit) {
            for (; t + 1 < pixels; ++t) {
                PairStep(state, LoadAt<true>(prior + t * U),
                         _mm_unpacklo_epi64(LoadAt<true>(upper + t * U),
                                            LoadAt<true>(lower + (t - 1) * U)));
                Store(upper + t * U, state.prev);
                Store(lower + (t - 1) * U, _mm_srli_si128(state.prev, 8));
            }
        }
        for (; t < pixels; ++t) {
            PairStep(state, Load(prior + t * U),
                     _mm_unpacklo_epi64(Load(upper + t * U), Load(lower + (t - 1) * U)));
            Store(upper + t * U, state.prev);
            Store(lower + (t - 1) * U, _mm_srli_si128(state.prev, 8));
        }
        // The upper row is done: only the lower row's last pixel remains.
        PairStep(state, _mm_setzero_si128(),
                 _mm_unpacklo_epi64(_mm_setzero_si128(), Load(lower + (pixels - 1) * U)));
        Store(lower + (pixels - 1) * U, _mm_srli_si128(state.prev, 8));
    }
};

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

        __m128i out = Pixel::AddBytes(f, Pixel::PaethPredict(a, b, c));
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

} // namespace
} // namespace orvane::filters
