// The software device's row painting and capture, built once per kernel set
// (cmake/Kernels.cmake compiles this file with each set's instruction-set flags). The scalar
// loops are the conversions alone; the vector sets take whole blocks with byte shuffles (SSSE3,
// in SSE4.1 and AVX2) or masks (SSE2), and leave the pixels before the first and after the last
// whole block to the scalar loops. Streamed paints (PaintStores) store the blocks of 1-, 24- and
// 32-bit rows with non-temporal stores, from the first pixel on a cache line (16-byte aligned
// for 1 bit), and fence them before returning. Every set writes the same pixels.
#include "platform/soft_kernels.h"

#if ORVANE_KERNEL_VECTOR
#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#endif

namespace orvane::soft {

namespace {

// The scalar conversions over pixels [c, c1) of the row.
inline void PaintPixels(const std::uint8_t* __restrict row, std::int64_t c, std::int64_t c1,
                        std::uint16_t bitCount, const std::uint32_t* __restrict table,
                        std::uint32_t* __restrict line) {
    switch (bitCount) {
    case 1:
        for (; c < c1; ++c) {
            line[c] = table[(row[c >> 3] >> (7 - (c & 7))) & 1u];
        }
        break;
    case 4:
        for (; c < c1; ++c) {
            line[c] = table[(row[c >> 1] >> ((c & 1) != 0 ? 0 : 4)) & 0xFu];
        }
        break;
    case 8:
        for (; c < c1; ++c) {
            line[c] = table[row[c]];
        }
        break;
    case 24:
        for (; c < c1; ++c) {
            line[c] = std::uint32_t{row[3 * c]} | std::uint32_t{row[3 * c + 1]} << 8 |
                      std::uint32_t{row[3 * c + 2]} << 16;
        }
        break;
    default: // 32
        for (; c < c1; ++c) {
            line[c] = std::uint32_t{row[4 * c]} | std::uint32_t{row[4 * c + 1]} << 8 |
                      std::uint32_t{row[4 * c + 2]} << 16;
        }
        break;
    }
}

inline void CapturePixels(const std::uint32_t* __restrict line, std::int64_t c, std::int64_t width,
                          std::int64_t bytesPerPixel, std::uint8_t* __restrict row) {
    if (bytesPerPixel == 3) {
        for (; c < width; ++c) {
            row[3 * c] = static_cast<std::uint8_t>(line[c]);
            row[3 * c + 1] = static_cast<std::uint8_t>(line[c] >> 8);
            row[3 * c + 2] = static_cast<std::uint8_t>(line[c] >> 16);
        }
    } else {
        for (; c < width; ++c) {
            row[4 * c] = static_cast<std::uint8_t>(line[c]);
            row[4 * c + 1] = static_cast<std::uint8_t>(line[c] >> 8);
            row[4 * c + 2] = static_cast<std::uint8_t>(line[c] >> 16);
            row[4 * c + 3] = 0;
        }
    }
}

#if ORVANE_KERNEL_VECTOR

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// A store of four surface pixels, around the caches when streamed (p is then 16-byte aligned).
template <bool Streamed>
inline void Put(std::uint32_t* p, __m128i v) {
    if constexpr (Streamed) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        Store(p, v);
    }
}

// The first pixel from c on whose place in `line` starts a cache line, or c1 when none comes
// before c1 - 16 (a streamed block then has no room).
inline std::int64_t FirstOnCacheLine(const std::uint32_t* line, std::int64_t c, std::int64_t c1) {
    const auto address = reinterpret_cast<std::uintptr_t>(line + c);
    const auto ahead = static_cast<std::int64_t>(((64 - (address & 63)) & 63) / 4);
    return c + ahead + 16 <= c1 ? c + ahead : c1;
}

// Pixels [c, c1) of a 1-bit row from c, a multiple of 8 (and line + c 16-byte aligned when
// streamed): eight pixels a source byte, each table[1] where its bit is set and table[0]
// elsewhere. Returns where it stopped.
template <bool Streamed>
inline std::int64_t PaintOnes(const std::uint8_t* row, std::int64_t c, std::int64_t c1,
                              const std::uint32_t* table, std::uint32_t* line) {
    const __m128i zero = _mm_set1_epi32(static_cast<int>(table[0]));
    const __m128i flip = _mm_xor_si128(zero, _mm_set1_epi32(static_cast<int>(table[1])));
    const __m128i high = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10);
    const __m128i low = _mm_setr_epi32(0x08, 0x04, 0x02, 0x01);
    for (; c + 8 <= c1; c += 8) {
        const __m128i byte = _mm_set1_epi32(row[c >> 3]);
        const __m128i h = _mm_cmpeq_epi32(_mm_and_si128(byte, high), high);
        const __m128i l = _mm_cmpeq_epi32(_mm_and_si128(byte, low), low);
        Put<Streamed>(line + c, _mm_xor_si128(zero, _mm_and_si128(h, flip)));
        Put<Streamed>(line + c + 4, _mm_xor_si128(zero, _mm_and_si128(l, flip)));
    }
    return c;
}

// Pixels [c, c1) of 32-bit rows: the fourth byte cleared. Streamed, line + c is 16-byte
// aligned.
template <bool Streamed>
inline std::int64_t PaintQuads(const std::uint8_t* row, std::int64_t c, std::int64_t c1,
                               std::uint32_t* line) {
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
    for (; c + 4 <= c1; c += 4) {
        Put<Streamed>(line + c, _mm_and_si128(Load(row + 4 * c), mask));
    }
    return c;
}

inline std::int64_t CaptureQuads(const std::uint32_t* line, std::int64_t width, std::uint8_t* row) {
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
    std::int64_t c = 0;
    for (; c + 4 <= width; c += 4) {
        Store(row + 4 * c, _mm_and_si128(Load(line + c), mask));
    }
    return c;
}

#if defined(__SSSE3__)

// How far ahead of the pixel converted the 24-bit loops fetch the row they read, in pixels.
constexpr std::int64_t kAhead = 1024;

// A hint to fetch the cache line `offset` bytes on from `base`, which may lie past the buffer:
// the address is reckoned as a number, never as a pointer beyond the buffer.
inline void Prefetch(const void* base, std::int64_t offset) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(base) +
                                               static_cast<std::uintptr_t>(offset)),
                 _MM_HINT_T0);
}

// Pixels [c, c1) of a 4-bit row from c, a multiple of 2: 32 pixels from 16 source bytes, each
// index looked up in the three byte planes of the table (blue, green, red) with one shuffle per
// plane.
inline std::int64_t PaintNibbles(const std::uint8_t* row, std::int64_t c, std::int64_t c1,
                                 const std::uint32_t* table, std::uint32_t* line) {
    alignas(16) std::uint8_t planes[3][16];
    for (int i = 0; i < 16; ++i) {
        planes[0][i] = static_cast<std::uint8_t>(table[i]);
        planes[1][i] = static_cast<std::uint8_t>(table[i] >> 8);
        planes[2][i] = static_cast<std::uint8_t>(table[i] >> 16);
    }
    const __m128i blue = Load(planes[0]);
    const __m128i green = Load(planes[1]);
    const __m128i red = Load(planes[2]);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i zero = _mm_setzero_si128();
    for (; c + 32 <= c1; c += 32) {
        const __m128i bytes = Load(row + (c >> 1));
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble); // the left pixels
        const __m128i lo = _mm_and_si128(bytes, nibble);
        const __m128i indices[2] = {_mm_unpacklo_epi8(hi, lo), _mm_unpackhi_epi8(hi, lo)};
        for (int half = 0; half < 2; ++half) {
            const __m128i b = _mm_shuffle_epi8(blue, indices[half]);
            const __m128i g = _mm_shuffle_epi8(green, indices[half]);
            const __m128i r = _mm_shuffle_epi8(red, indices[half]);
            const __m128i bgLow = _mm_unpacklo_epi8(b, g);
            const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
            const __m128i r0Low = _mm_unpacklo_epi8(r, zero);
            const __m128i r0High = _mm_unpackhi_epi8(r, zero);
            std::uint32_t* out = line + c + 16 * half;
            Store(out, _mm_unpacklo_epi16(bgLow, r0Low));
            Store(out + 4, _mm_unpackhi_epi16(bgLow, r0Low));
            Store(out + 8, _mm_unpacklo_epi16(bgHigh, r0High));
            Store(out + 12, _mm_unpackhi_epi16(bgHigh, r0High));
        }
    }
    return c;
}

// Pixels [c, c1) of 24-bit rows: sixteen pixels from 48 bytes, each group of four spread by one
// shuffle into four pixels with a zero fourth byte. Streamed, line + c is 16-byte aligned.
template <bool Streamed>
inline std::int64_t PaintTriples(const std::uint8_t* row, std::int64_t c, std::int64_t c1,
                                 std::uint32_t* line) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    for (; c + 16 <= c1; c += 16) {
        Prefetch(row, 3 * (c + kAhead));
        const std::uint8_t* in = row + 3 * c;
        const __m128i a = Load(in);
        const __m128i b = Load(in + 16);
        const __m128i d = Load(in + 32);
        Put<Streamed>(line + c, _mm_shuffle_epi8(a, spread));
        Put<Streamed>(line + c + 4, _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread));
        Put<Streamed>(line + c + 8, _mm_shuffle_epi8(_mm_alignr_epi8(d, b, 8), spread));
        Put<Streamed>(line + c + 12, _mm_shuffle_epi8(_mm_srli_si128(d, 4), spread));
    }
    return c;
}

// 24-bit capture: sixteen pixels to 48 bytes, each group of four packed by one shuffle to its
// twelve bytes and the groups joined into three stores.
inline std::int64_t CaptureTriples(const std::uint32_t* line, std::int64_t width,
                                   std::uint8_t* row) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::int64_t c = 0;
    for (; c + 16 <= width; c += 16) {
        Prefetch(line, 4 * (c + kAhead));
        const __m128i p0 = _mm_shuffle_epi8(Load(line + c), pack);
        const __m128i p1 = _mm_shuffle_epi8(Load(line + c + 4), pack);
        const __m128i p2 = _mm_shuffle_epi8(Load(line + c + 8), pack);
        const __m128i p3 = _mm_shuffle_epi8(Load(line + c + 12), pack);
        std::uint8_t* out = row + 3 * c;
        Store(out, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
        Store(out + 16, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
        Store(out + 32, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
    }
    return c;
}

#endif // __SSSE3__
#endif // ORVANE_KERNEL_VECTOR

} // namespace

template <>
std::int64_t PaintRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(
    const std::uint8_t* __restrict row, std::int64_t c0, std::int64_t c1, std::uint16_t bitCount,
    const std::uint32_t* __restrict table, std::uint32_t* __restrict line, PaintStores stores) {
    std::int64_t c = c0;
    std::int64_t streamedFrom = c0; // the streamed pixels are [streamedFrom, c) when streamed
    bool streamed = false;
#if ORVANE_KERNEL_VECTOR
    const bool stream = stores == PaintStores::Streamed;
    switch (bitCount) {
    case 1: {
        const std::int64_t aligned = (c0 + 7) & ~std::int64_t{7};
        if (aligned < c1) {
            PaintPixels(row, c, aligned, bitCount, table, line);
            streamed = stream && (reinterpret_cast<std::uintptr_t>(line + aligned) & 15) == 0;
            streamedFrom = aligned;
            c = streamed ? PaintOnes<true>(row, aligned, c1, table, line)
                         : PaintOnes<false>(row, aligned, c1, table, line);
        }
        break;
    }
#if defined(__SSSE3__)
    case 4: {
        const std::int64_t aligned = (c0 + 1) & ~std::int64_t{1};
        if (aligned < c1) {
            PaintPixels(row, c, aligned, bitCount, table, line);
            c = PaintNibbles(row, aligned, c1, table, line);
        }
        break;
    }
    case 24:
        if (!stream) {
            c = PaintTriples<false>(row, c, c1, line);
        } else if (const std::int64_t from = FirstOnCacheLine(line, c, c1); from < c1) {
            PaintPixels(row, c, from, bitCount, table, line);
            streamed = true;
            streamedFrom = from;
            c = PaintTriples<true>(row, from, c1, line);
        }
        break;
#endif
    case 32:
        if (!stream) {
            c = PaintQuads<false>(row, c, c1, line);
        } else if (const std::int64_t from = FirstOnCacheLine(line, c, c1); from < c1) {
            PaintPixels(row, c, from, bitCount, table, line);
            streamed = true;
            streamedFrom = from;
            c = PaintQuads<true>(row, from, c1, line);
        }
        break;
    default:
        break;
    }
    if (streamed) {
        _mm_sfence(); // the streamed stores ordered before any later store of this thread
    }
#else
    static_cast<void>(stores);
#endif
    PaintPixels(row, c, c1, bitCount, table, line);
    return streamed ? c - streamedFrom : 0;
}

template <>
void CaptureRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(const std::uint32_t* __restrict line,
                                                         std::int64_t width,
                                                         std::int64_t bytesPerPixel,
                                                         std::uint8_t* __restrict row) {
    std::int64_t c = 0;
#if ORVANE_KERNEL_VECTOR
    if (bytesPerPixel == 4) {
        c = CaptureQuads(line, width, row);
    }
#if defined(__SSSE3__)
    if (bytesPerPixel == 3) {
        c = CaptureTriples(line, width, row);
    }
#endif
#endif
    CapturePixels(line, c, width, bytesPerPixel, row);
}

} // namespace orvane::soft
