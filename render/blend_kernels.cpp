// The row blend, built once per kernel set (cmake/Kernels.cmake compiles this file with each
// set's instruction-set flags). The scalar loop is the formula alone, with no shortcut: it gives
// the source at alpha 255 and the device at alpha 0. Sets with SSSE3 (SSE4.1 and AVX2) blend
// sixteen pixels at a time with byte shuffles and one multiply-add per channel pair, AVX2 eight
// pixels to an instruction rather than four, fetching both streams a stretch ahead; the pixels
// past the last whole sixteen take the scalar loop.
#include "render/blend_kernels.h"

#include <cstdint>
#include <cstring>

#if ORVANE_KERNEL_VECTOR && defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if ORVANE_KERNEL_VECTOR && defined(__AVX2__)
#include <immintrin.h>
#endif

namespace orvane {

namespace {

// The formula over pixels [from, width).
inline void BlendPixels(const std::uint8_t* __restrict src, std::size_t from, std::size_t width,
                        std::uint8_t* __restrict row) {
    for (std::size_t c = from; c < width; ++c) {
        const unsigned alpha = src[4 * c + 3];
        const unsigned keep = 255 - alpha;
        row[3 * c] = static_cast<std::uint8_t>((keep * row[3 * c] + alpha * src[4 * c] + 255) >> 8);
        row[3 * c + 1] =
            static_cast<std::uint8_t>((keep * row[3 * c + 1] + alpha * src[4 * c + 1] + 255) >> 8);
        row[3 * c + 2] =
            static_cast<std::uint8_t>((keep * row[3 * c + 2] + alpha * src[4 * c + 2] + 255) >> 8);
    }
}

#if ORVANE_KERNEL_VECTOR && defined(__SSSE3__)

// Four pixels: `device` holds their 12 device bytes at the bottom, `source` their 16 source
// bytes; the result holds the 12 blended bytes at the bottom and zeros above.
//
// With d' = d - 128 and s' = s - 128 (as signed bytes), keep x d + alpha x s equals
// keep x d' + alpha x s' + 128 x 255, and keep x d' + alpha x s' lies within a signed 16-bit
// lane (at most 255 x 128 either way): one pmaddubsw of (keep, alpha) against (d', s') per
// channel, then + 128 x 255 + 255 and >> 8 taken as unsigned 16-bit values, which the sum never
// leaves (at most 65280).
#if !defined(__AVX2__) // AVX2 takes eight pixels at a time (BlendEight)
inline __m128i BlendFour(__m128i device, __m128i source) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alphas = _mm_setr_epi8(3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i bias = _mm_set1_epi8(-128);
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i offset = _mm_set1_epi16(static_cast<short>(128 * 255 + 255));

    const __m128i d = _mm_xor_si128(_mm_shuffle_epi8(device, spread), bias);
    const __m128i s = _mm_xor_si128(source, bias);
    const __m128i a = _mm_shuffle_epi8(source, alphas); // 0 in each fourth byte: keep 255, d' -128
    const __m128i k = _mm_xor_si128(a, ones);           // 255 - alpha
    const __m128i low = _mm_maddubs_epi16(_mm_unpacklo_epi8(k, a), _mm_unpacklo_epi8(d, s));
    const __m128i high = _mm_maddubs_epi16(_mm_unpackhi_epi8(k, a), _mm_unpackhi_epi8(d, s));
    const __m128i l = _mm_srli_epi16(_mm_add_epi16(low, offset), 8);
    const __m128i h = _mm_srli_epi16(_mm_add_epi16(high, offset), 8);
    return _mm_shuffle_epi8(_mm_packus_epi16(l, h), pack);
}
#endif

#if defined(__AVX2__)

// The arithmetic of BlendFour on both 128-bit lanes at once: eight pixels, four in each lane.
inline __m256i BlendEight(__m256i device, __m256i source) {
    const __m256i spread = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    const __m256i alphas = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1));
    const __m256i pack = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i bias = _mm256_set1_epi8(-128);
    const __m256i ones = _mm256_set1_epi8(-1);
    const __m256i offset = _mm256_set1_epi16(static_cast<short>(128 * 255 + 255));

    const __m256i d = _mm256_xor_si256(_mm256_shuffle_epi8(device, spread), bias);
    const __m256i s = _mm256_xor_si256(source, bias);
    const __m256i a = _mm256_shuffle_epi8(source, alphas);
    const __m256i k = _mm256_xor_si256(a, ones);
    const __m256i low =
        _mm256_maddubs_epi16(_mm256_unpacklo_epi8(k, a), _mm256_unpacklo_epi8(d, s));
    const __m256i high =
        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(k, a), _mm256_unpackhi_epi8(d, s));
    const __m256i l = _mm256_srli_epi16(_mm256_add_epi16(low, offset), 8);
    const __m256i h = _mm256_srli_epi16(_mm256_add_epi16(high, offset), 8);
    return _mm256_shuffle_epi8(_mm256_packus_epi16(l, h), pack);
}

inline __m256i Lanes(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

#endif

// How far ahead of the pixel blended its source and device bytes are fetched, in pixels: 4 KiB
// of source. A prefetch past the end of the buffers is a hint that fetches nothing.
constexpr std::size_t kAhead = 1024;

// A hint to fetch the cache line `offset` bytes on from `base`, which may lie past the buffer:
// the address is reckoned as a number, never as a pointer beyond the buffer.
inline void Prefetch(const std::uint8_t* base, std::size_t offset) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(base) + offset),
                 _MM_HINT_T0);
}

// Sixteen pixels: 48 device bytes, 64 source bytes, 48 bytes written back exactly. The device
// bytes are split into four groups of four pixels, each blended at the bottom of its register.
inline void BlendSixteen(const std::uint8_t* src, std::uint8_t* row) {
    auto* out = reinterpret_cast<__m128i*>(row);
    const __m128i d0 = _mm_loadu_si128(out);
    const __m128i d1 = _mm_loadu_si128(out + 1);
    const __m128i d2 = _mm_loadu_si128(out + 2);
    const __m128i g1 = _mm_alignr_epi8(d1, d0, 12);
    const __m128i g2 = _mm_alignr_epi8(d2, d1, 8);
    const __m128i g3 = _mm_srli_si128(d2, 4);
#if defined(__AVX2__)
    const auto* wide = reinterpret_cast<const __m256i*>(src);
    const __m256i r01 = BlendEight(Lanes(d0, g1), _mm256_loadu_si256(wide));
    const __m256i r23 = BlendEight(Lanes(g2, g3), _mm256_loadu_si256(wide + 1));
    const __m128i r0 = _mm256_castsi256_si128(r01);
    const __m128i r1 = _mm256_extracti128_si256(r01, 1);
    const __m128i r2 = _mm256_castsi256_si128(r23);
    const __m128i r3 = _mm256_extracti128_si256(r23, 1);
#else
    const auto* in = reinterpret_cast<const __m128i*>(src);
    const __m128i r0 = BlendFour(d0, _mm_loadu_si128(in));
    const __m128i r1 = BlendFour(g1, _mm_loadu_si128(in + 1));
    const __m128i r2 = BlendFour(g2, _mm_loadu_si128(in + 2));
    const __m128i r3 = BlendFour(g3, _mm_loadu_si128(in + 3));
#endif
    // Each group's twelve bytes in place, in order, each store's top four bytes written over by
    // the next; the last group's in eight bytes and four, so that nothing past the block is
    // written.
    _mm_storeu_si128(out, r0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 12), r1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 24), r2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 36), r3);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(r3, 8));
    std::memcpy(row + 44, &last, 4);
}

#endif

} // namespace

template <>
void BlendRowKernel<KernelSet::ORVANE_KERNEL_SET>::Run(const std::uint8_t* __restrict src,
                                                       std::size_t width,
                                                       std::uint8_t* __restrict row) {
    std::size_t c = 0;
#if ORVANE_KERNEL_VECTOR && defined(__SSSE3__)
    for (; c + 16 <= width; c += 16) {
        // Both streams asked for a stretch ahead (on into the next rows, which follow in
        // memory): the blend alone does not keep enough of their lines in flight.
        Prefetch(src, 4 * (c + kAhead));
        Prefetch(row, 3 * (c + kAhead));
        BlendSixteen(src + 4 * c, row + 3 * c);
    }
#endif
    BlendPixels(src, c, width, row);
}

} // namespace orvane
