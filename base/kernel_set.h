// The kernel sets: the row kernels of unfiltering, row conversion, blending and the software
// device's row painting are each built once per instruction set (cmake/Kernels.cmake), and one
// set is chosen per image (per load, per draw) from what this build holds and this processor
// runs. This is the one place that asks the processor; kernels never do. A build configured with
// -DORVANE_SIMD=OFF holds the scalar set only and asks nothing.
#pragma once

#include <array>

namespace orvane {

/// One build of every kernel, from the portable C++ loops up to the widest instruction set.
/// SSE4.1 includes SSSE3; AVX2 includes both.
enum class KernelSet { Scalar, SSE2, SSE41, AVX2 };

/// Every set, worst first.
inline constexpr std::array<KernelSet, 4> kKernelSets = {KernelSet::Scalar, KernelSet::SSE2,
                                                         KernelSet::SSE41, KernelSet::AVX2};

/// "scalar", "SSE2", "SSE4.1" or "AVX2".
const char* KernelSetName(KernelSet set);

/// True when this build holds the set and this processor runs it (Scalar always).
bool RunsKernelSet(KernelSet set);

/// The best set RunsKernelSet accepts: the one choice, made once per image.
KernelSet ChooseKernelSet();

/// The entry of one kernel family in the given set: `&Kernel<set>::Run`. Each family declares
/// `template <KernelSet> struct` with a static Run, and each set's build of the family's source
/// defines its specialisation. A set this build does not hold gives the scalar entry.
template <template <KernelSet> class Kernel>
constexpr auto KernelFor(KernelSet set) -> decltype(&Kernel<KernelSet::Scalar>::Run) {
    switch (set) {
#if ORVANE_SIMD_X86
    case KernelSet::SSE2:
        return &Kernel<KernelSet::SSE2>::Run;
    case KernelSet::SSE41:
        return &Kernel<KernelSet::SSE41>::Run;
    case KernelSet::AVX2:
        return &Kernel<KernelSet::AVX2>::Run;
#endif
    default:
        return &Kernel<KernelSet::Scalar>::Run;
    }
}

} // namespace orvane
