// The cores a benchmark run may use, and runs pinned to the first N of them: N loads on N cores
// measured as such, whatever else the machine runs.
#pragma once

#include <vector>

namespace orvane::bench {

/// The cores the calling thread may run on (as a taskset leaves them), in increasing order;
/// empty where the host does not say.
std::vector<int> AllowedCores();

/// The counts of `wanted` at most `cores`, with `cores` itself, each once, in increasing order:
/// the thread or load counts of a run on `cores` cores (1, 2, 4, 6 and all, say).
std::vector<int> CountsUpTo(int cores, std::vector<int> wanted);

/// Pins the calling thread, and every thread it starts while pinned, to the first `n` of `cores`
/// (all of them when there are fewer); the former cores come back when it ends. A host without
/// affinity leaves everything as it is.
class PinnedToCores {
public:
    PinnedToCores(const std::vector<int>& cores, int n);
    ~PinnedToCores();
    PinnedToCores(const PinnedToCores&) = delete;
    PinnedToCores& operator=(const PinnedToCores&) = delete;

private:
    std::vector<int> former_;
};

} // namespace orvane::bench
