// ORVANE_VECTOR_CLONES marks a pixel loop that the compiler vectorises better with newer
// instruction sets (byte shuffles for 3-byte pixels need SSSE3): on x86-64 ELF hosts with GCC or
// Clang the function is built three times, for AVX2, SSSE3 and the baseline, and the loader picks
// the best one the processor runs. Elsewhere (the 32-bit Windows build) it expands to nothing and
// the one baseline version is built. Every version computes the same bytes.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__)) &&        \
    !defined(ORVANE_NO_VECTOR_CLONES)
#define ORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define ORVANE_VECTOR_CLONES
#endif
