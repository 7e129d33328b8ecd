/*
 * Narrows the full list of kernel sets to those this machine runs, keeping its order.
 */
#include "support/kernel_sets.h"

namespace orvane::test {

std::vector<KernelSet> AvailableKernelSets() {
    std::vector<KernelSet> sets;
    for (const KernelSet set : kKernelSets) {
        if (RunsKernelSet(set)) {
            sets.push_back(set);
        }
    }
    return sets;
}

} // namespace orvane::test
