/*
 * Decides how a load gets from stored image data to bitmap rows. ChooseRoad tests its cases in a
 * fixed order and the first that fits wins, with ParallelInflateThreads and CheapRowWork judging
 * whether more threads pay. The core count comes in through RoadAbilities: RoadWeighsCores tells
 * beforehand whether it can matter, and UsableCores and FreeCores supply it. When a chosen road
 * cannot start, FallBackFrom names the next one to try. No state is held between calls.
 */
#include "decode/road.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "base/geometry.h"
#include "decode/core_figures.h"

namespace orvane {

bool WorkerThreadBuilt() {
    return ORVANE_THREADS != 0;
}

bool ParallelInflateBuilt() {
    return ORVANE_PARALLEL_INFLATE != 0;
}

unsigned UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can be smaller than the machine, as under a container's CPU set. The call
    // fails when the kernel's mask does not fit in cpu_set_t, and the hardware count below then
    // answers.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        return count > 0 ? static_cast<unsigned>(count) : 1;
    }
#endif
    // The standard library may return 0 here when the count is unknown, so 1 stands in for it.
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? threads : 1;
}

unsigned FreeCores() {
    return CoresFreeNow(
        ReadCoreFigures("/proc", UsableCores(), std::thread::hardware_concurrency()));
}

namespace {

// The image's scanlines in bytes; in range: the sizes were checked before any road is chosen.
std::uint64_t ScanlineBytes(const PNGHEADER& header) {
    // Widened before multiplying, since the product can pass 32 bits: 40,000 rows of 160,001 bytes
    // are 6,400,040,000 bytes.
    return std::uint64_t{static_cast<std::uint32_t>(ScanlineLength(header))} *
           static_cast<std::uint32_t>(header.Height);
}

// True when the scanlines of `header` take at least shape.from bytes: a worker may take them.
bool WorkerSized(const PNGHEADER& header, const RowPipelineShape& shape) {
    return ScanlineBytes(header) >= shape.from;
}

} // namespace

bool RoadWeighsCores(const PNGHEADER& header, const LoadOptions& options,
                     const RowPipelineShape& shape) {
    // Kept apart from WorkerSized because the shape sets the two thresholds independently, and
    // parallelFrom may be the lower one.
    const bool parallelSized =
        ParallelInflateBuilt() && ScanlineBytes(header) >= shape.parallelFrom;
    return options.Threads <= 0 && WorkerThreadBuilt() &&
           (WorkerSized(header, shape) || parallelSized);
}

bool CheapRowWork(const PNGHEADER& header, std::uint16_t bitCount) {
    // Both halves matter: a 4-bit palette image kept at 4 bits is cheap, the same image expanded
    // to 32 bits is not, and 8-bit grey never is.
    return (header.ColorType == 3 || header.BitDepth < 8) && bitCount <= 8;
}

unsigned ParallelInflateThreads(const PNGHEADER& header, std::uint16_t bitCount,
                                const LoadOptions& options, const RowPipelineShape& shape,
                                std::uint64_t dataBytes, unsigned cores) {
    if (!ParallelInflateBuilt() || header.Interlace != 0 ||
        ScanlineBytes(header) < shape.parallelFrom || options.Threads == 1) {
        return 0;
    }
    // Automatic threads: shape.parallelThreads, where that many cores are free now; not for rows
    // too cheap for a worker, which this road's ring takes (not measured on this road).
    unsigned threads = shape.parallelThreads;
    // A count asked for by the caller is taken as it stands, without looking at free cores or
    // cheap rows. One thread was refused above, so what remains for the other branch is automatic.
    if (options.Threads >= 2) {
        threads = static_cast<unsigned>(options.Threads);
    } else if (cores < shape.parallelThreads || CheapRowWork(header, bitCount)) {
        return 0;
    }
    // Parts are limited by the threads and by the data: 8 threads with data for 5 parts give 5.
    // The inner max keeps a part size of 0 from dividing by zero.
    const std::uint64_t parts = std::min<std::uint64_t>(
        threads, dataBytes / std::max<std::uint64_t>(shape.parallelPartBytes, 1));
    // At least two parts are needed even if the shape asks for fewer. The result is the thread
    // count, not the part count, and 0 means the road is not taken.
    return parts >= std::max(2u, shape.parallelMinParts) ? threads : 0;
}

RoadChoice ChooseRoad(const PNGHEADER& header, std::uint16_t bitCount, const LoadOptions& options,
                      const RoadAbilities& abilities, const RowPipelineShape& shape,
                      std::uint64_t dataBytes) {
    // Interlaced data that is not to be decoded pass by pass goes on through the tests below like
    // other images, except that ParallelInflateThreads turns it down.
    if (options.DecodeInterlaced && header.Interlace != 0) {
        return {Road::InterlacedPasses, RoadReason::Interlaced};
    }
    if (!abilities.inflaterStreams) {
        return {Road::WholeBuffer, RoadReason::WholeBuffersOnly};
    }
    if (const unsigned threads =
            ParallelInflateThreads(header, bitCount, options, shape, dataBytes, abilities.cores)) {
        return {Road::ParallelInflate, RoadReason::LargeStream, threads};
    }
    // Serves images too small for a worker, and larger ones that cannot use a worker while the
    // fused ring is off.
    const RoadChoice fusedOrWhole = shape.fused
                                        ? RoadChoice{Road::FusedRing, RoadReason::SmallImage}
                                        : RoadChoice{Road::WholeBuffer, RoadReason::StreamingOff};
    if (!WorkerSized(header, shape)) {
        return fusedOrWhole;
    }
    const bool automatic = options.Threads <= 0;
    RoadReason caller = RoadReason::LargeImage;
    // The order settles which reason is reported when several hold: a build without threads says
    // so even if one thread was asked for. Core counts and cheap rows are weighed only under
    // automatic threads.
    if (!WorkerThreadBuilt()) {
        caller = RoadReason::NoThreadsBuilt;
    } else if (options.Threads == 1) {
        caller = RoadReason::OneThread;
    } else if (automatic && abilities.cores < 2) {
        caller = abilities.coresBusy ? RoadReason::CoresBusy : RoadReason::OneCore;
    } else if (automatic && CheapRowWork(header, bitCount)) {
        caller = RoadReason::CheapRows;
    } else {
        return {Road::WorkerRing, RoadReason::LargeImage};
    }
    // With the fused ring off, the reason becomes StreamingOff and the one found above is not
    // reported.
    return shape.fused ? RoadChoice{Road::FusedRing, caller} : fusedOrWhole;
}

// Repeated fall-backs end at the whole buffer: the parallel road without memory goes to the fused
// ring, and that ring without memory to the whole buffer. The new choice carries 0 threads.
RoadChoice FallBackFrom(Road road, bool noThread) {
    if (noThread && (road == Road::WorkerRing || road == Road::ParallelInflate)) {
        return {Road::FusedRing, RoadReason::ThreadUnavailable};
    }
    if (road == Road::ParallelInflate) {
        return {Road::FusedRing, RoadReason::NoMemoryForRing};
    }
    return {Road::WholeBuffer, RoadReason::NoMemoryForRing};
}

const char* RoadName(Road road) {
    switch (road) {
    case Road::WorkerRing:
        return "worker ring";
    case Road::FusedRing:
        return "fused ring";
    case Road::WholeBuffer:
        return "whole buffer";
    case Road::InterlacedPasses:
        return "interlaced passes";
    case Road::ParallelInflate:
        return "parallel inflate";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new road lacks a name.
    return "?";
}

const char* RoadReasonName(RoadReason reason) {
    switch (reason) {
    case RoadReason::Interlaced:
        return "interlaced";
    case RoadReason::LargeStream:
        return "large stream";
    case RoadReason::LargeImage:
        return "large image";
    case RoadReason::SmallImage:
        return "small image";
    case RoadReason::CheapRows:
        return "cheap rows";
    case RoadReason::OneCore:
        return "one core";
    case RoadReason::CoresBusy:
        return "cores busy";
    case RoadReason::OneThread:
        return "one thread asked";
    case RoadReason::NoThreadsBuilt:
        return "no threads built";
    case RoadReason::ThreadUnavailable:
        return "thread unavailable";
    case RoadReason::WholeBuffersOnly:
        return "whole buffers only";
    case RoadReason::StreamingOff:
        return "streaming off";
    case RoadReason::NoMemoryForRing:
        return "no memory for the ring";
    }
    return "?";
}

} // namespace orvane
