// The kernel sets the tests run every kernel through.
#pragma once

#include <vector>

#include "base/kernel_set.h"

namespace orvane::test {

/// Every set RunsKernelSet accepts on this machine, worst first (the scalar set always).
std::vector<KernelSet> AvailableKernelSets();

} // namespace orvane::test
