// Adler-32 over the inflater's output, built once per kernel set (cmake/Kernels.cmake compiles
// this file with each set's instruction-set flags and ORVANE_KERNEL_SET naming the set). The
// scalar and SSE2 sets sum one byte at a time; the SSE4.1 and AVX2 sets take 16 and 32 bytes a
// step: the byte sums by SAD against zero, the weighted sums by a multiply-add of the bytes with
// the weights n..1 of their places, and the sum of the earlier steps' byte sums, which each later
// byte of the run adds once per place, kept apart and multiplied by the step's width at the end.
#include "platform/adler32_kernels.h"

#include "platform/adler32_sum.h"

#if ORVANE_KERNEL_VECTOR && defined(__SSSE3__)
#include <immintrin.h>
#endif

namespace orvane::platform {

namespace {

#if ORVANE_KERNEL_VECTOR && defined(__SSSE3__)

// The most bytes summed before the sums are reduced (the 5552 of the plain sum, rounded down to
// whole steps of 32 bytes): the weighted sum of a run stays below 2 to the 32.
constexpr std::size_t kRunBytes = 5536;

// Folds a run of `n` bytes, whose byte sum is `bytes`, whose sum of earlier steps' byte sums is
// `prefix` (steps of `width` bytes) and whose weighted sum within steps is `weighted`, into the
// value's two halves.
void Fold(std::uint32_t& a, std::uint32_t& b, std::size_t n, std::uint64_t bytes,
          std::uint64_t prefix, std::uint64_t weighted, std::size_t width) {
    b = static_cast<std::uint32_t>((b + std::uint64_t{a} * n + prefix * width + weighted) %
                                   kAdlerBase);
    a = static_cast<std::uint32_t>((a + bytes) % kAdlerBase);
}

std::uint64_t Sum32(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

#if defined(__AVX2__)

std::uint64_t Sum32(__m256i v) {
    return Sum32(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

std::uint32_t Vector(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kWidth = 32;
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (size >= kWidth) {
        const std::size_t n = (size < kRunBytes ? size : kRunBytes) / kWidth * kWidth;
        __m256i bytes = zero;
        __m256i prefix = zero;
        __m256i weighted = zero;
        for (std::size_t at = 0; at < n; at += kWidth) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
            prefix = _mm256_add_epi32(prefix, bytes);
            bytes = _mm256_add_epi32(bytes, _mm256_sad_epu8(d, zero));
            weighted = _mm256_add_epi32(weighted,
                                        _mm256_madd_epi16(_mm256_maddubs_epi16(d, weights), ones));
        }
        Fold(a, b, n, Sum32(bytes), Sum32(prefix), Sum32(weighted), kWidth);
        data += n;
        size -= n;
    }
    return Adler32((b << 16) | a, data, size);
}

#else

std::uint32_t Vector(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kWidth = 16;
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    while (size >= kWidth) {
        const std::size_t n = (size < kRunBytes ? size : kRunBytes) / kWidth * kWidth;
        __m128i bytes = zero;
        __m128i prefix = zero;
        __m128i weighted = zero;
        for (std::size_t at = 0; at < n; at += kWidth) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            prefix = _mm_add_epi32(prefix, bytes);
            bytes = _mm_add_epi32(bytes, _mm_sad_epu8(d, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(d, weights), ones));
        }
        Fold(a, b, n, Sum32(bytes), Sum32(prefix), Sum32(weighted), kWidth);
        data += n;
        size -= n;
    }
    return Adler32((b << 16) | a, data, size);
}

#endif

#else

std::uint32_t Vector(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    return Adler32(adler, data, size);
}

#endif

} // namespace

template <>
std::uint32_t Adler32Kernel<KernelSet::ORVANE_KERNEL_SET>::Run(std::uint32_t adler,
                                                               const std::uint8_t* data,
                                                               std::size_t size) {
    return Vector(adler, data, size);
}

} // namespace orvane::platform
