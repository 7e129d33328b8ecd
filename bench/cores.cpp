/*
 * Reads and sets the calling thread's CPU affinity on Linux, and prepares the counts to run with.
 * PinnedToCores saves the present cores, narrows them through SetCores and hands the saved list
 * back to SetCores on destruction.
 */
#include "bench/cores.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvane::bench {

namespace {

#if defined(__linux__)
bool SetCores(const std::vector<int>& cores) {
    // An empty list changes nothing, which the destructor relies on when no pin took hold.
    if (cores.empty()) {
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) {
        if (core >= 0 && core < CPU_SETSIZE) {
            CPU_SET(core, &set);
        }
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}
#endif

} // namespace

std::vector<int> AllowedCores() {
    std::vector<int> cores;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &set)) {
                cores.push_back(core);
            }
        }
    }
#endif
    return cores;
}

std::vector<int> CountsUpTo(int cores, std::vector<int> wanted) {
    cores = std::max(cores, 1);
    wanted.push_back(cores);
    // With 6 cores, {4, 8, 1, 4} becomes {1, 4, 6}; sorting must precede unique, which drops only
    // neighbouring duplicates.
    std::erase_if(wanted, [&](int n) { return n < 1 || n > cores; });
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return wanted;
}

PinnedToCores::PinnedToCores(const std::vector<int>& cores, int n) {
#if defined(__linux__)
    // The clamp keeps the end iterator inside `cores` for a negative or too large `n`.
    const std::vector<int> first(
        cores.begin(), cores.begin() + std::clamp<std::ptrdiff_t>(n, 0, std::ssize(cores)));
    former_ = AllowedCores();
    if (!SetCores(first)) {
        former_.clear();
    }
#else
    static_cast<void>(cores);
    static_cast<void>(n);
#endif
}

PinnedToCores::~PinnedToCores() {
#if defined(__linux__)
    SetCores(former_);
#endif
}

} // namespace orvane::bench
