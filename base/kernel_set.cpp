#include "base/kernel_set.h"

namespace orvane {

const char* KernelSetName(KernelSet set) {
    switch (set) {
    case KernelSet::SSE2:
        return "SSE2";
    case KernelSet::SSE41:
        return "SSE4.1";
    case KernelSet::AVX2:
        return "AVX2";
    default:
        return "scalar";
    }
}

bool RunsKernelSet(KernelSet set) {
    if (set == KernelSet::Scalar) {
        return true;
    }
#if ORVANE_SIMD_X86
    // The processor's features as the compiler's runtime reads them with cpuid (AVX2 only where
    // the operating system saves the wide registers).
    __builtin_cpu_init();
    switch (set) {
    case KernelSet::SSE2:
        return __builtin_cpu_supports("sse2") != 0;
    case KernelSet::SSE41:
        return __builtin_cpu_supports("sse4.1") != 0;
    case KernelSet::AVX2:
        return __builtin_cpu_supports("avx2") != 0;
    default:
        return false;
    }
#else
    return false;
#endif
}

KernelSet ChooseKernelSet() {
    for (auto it = kKernelSets.rbegin(); it != kKernelSets.rend(); ++it) {
        if (RunsKernelSet(*it)) {
            return *it;
        }
    }
    return KernelSet::Scalar;
}

} // namespace orvane
