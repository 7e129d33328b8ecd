// The sizes of the roads that stream the inflated rows into the bitmap (decode/row_pipeline.h,
// decode/fused_rows.h): where the worker starts, and how much memory each ring takes; and where
// the image data starts to be inflated on several threads. The road itself is chosen by
// ChooseRoad (decode/road.h).
#pragma once

#include <algorithm>
#include <cstddef>

namespace orvane {

/// How the rows of a non-interlaced image stream into the bitmap. Images whose scanlines take at
/// least `from` bytes may take the worker's ring of about `ringBytes` (at least two scanlines), the
/// inflater filling up to `batchBytes` at a time before the worker hears of them, the windows
/// over the last stretch halving down to `tailBytes`, whose rows the caller finishes itself once
/// the inflater ends (decode/row_pipeline.h). Images that do
/// not take the worker go, when `fused`, through the caller's own ring of about `fusedRingBytes`,
/// their rows finished after each window of up to `fusedBatchBytes`; without `fused` they take the
/// whole buffer: inflated whole first, then unfiltered, then converted. Images whose scanlines
/// take at least `parallelFrom` bytes may have their data inflated on several threads, in parts
/// of at least `parallelPartBytes` stored bytes, one a thread, where the build has the parallel
/// inflater (ParallelInflateBuilt) and the threads and the data give at least `parallelMinParts`
/// parts (and two). Measured on the 6-core benchmark machine: fewer than 4 parts of 1 MiB lose to
/// the worker's ring, which finishes the rows while the data inflates. From 512 KiB of scanlines
/// on (a 500 x 500 RGB image is 733 KiB) the worker's ring beats the fused one, whose unfiltering
/// and conversion take a fifth of such a load on the caller's thread; below it, the thread's
/// start and hand-overs cost about what it saves. Batches of 128 KiB halve the wake-ups and the
/// inflater's calls of 64 KiB ones (2-3% of a 500 x 500 load); 256 KiB leave the worker idle
/// between them on images whose rows cost as much as their inflation (a screenshot, 2-4%
/// slower). A tail of 16 KiB leaves the caller about 10 us of rows at the end. The parallel road's
/// working memory is `parallelMemoryBytes`, shared by its ring and its parts (ParallelRingBytes,
/// ParallelPartsBytes), beside each worker's inflater state (about 0.2-0.5 MiB): its parts' size
/// follows from it and the threads. Measured there, the parts in a sliding window: 5 MiB gives
/// 36 and 64 MP images 1.8x the worker's ring at 4 and 6 threads and a 6 MP photo 1.4x, within
/// 6.5 MiB in all; 4 MiB loses a tenth on the large images and a fifth on the photo, 3 MiB a
/// third (parts of a few hundred KiB spend much of their time finding their start and on
/// markers).
struct RowPipelineShape {
    std::size_t from = std::size_t{512} << 10;
    std::size_t ringBytes = std::size_t{4} << 20;
    std::size_t batchBytes = std::size_t{128} << 10;
    std::size_t tailBytes = std::size_t{16} << 10;
    bool fused = true;
    std::size_t fusedRingBytes = std::size_t{256} << 10;
    std::size_t fusedBatchBytes = std::size_t{64} << 10;
    std::size_t parallelFrom = std::size_t{16} << 20;
    unsigned parallelMinParts = 4;
    std::size_t parallelPartBytes = std::size_t{1} << 20;
    std::size_t parallelMemoryBytes = std::size_t{5} << 20;
    /// The threads of the parallel road under automatic threads, taken only where that many cores
    /// are free as the load starts. Measured there at 5 MiB: 4 threads give 36 and 64 MP images
    /// and the 6 MP photos the most; 5 and 6 no more (their parts are smaller), and a stream whose
    /// guesses do not pay loses more with them before it stops guessing; 3 gives a third less.
    unsigned parallelThreads = 4;
};

/// The worker's ring on the parallel road: a sixth of its memory, at most the worker's own ring.
/// The parts' buffers already let the inflation run ahead of the rows, so the ring needs only to
/// keep the worker fed.
inline std::size_t ParallelRingBytes(const RowPipelineShape& shape) {
    return std::min(shape.ringBytes, shape.parallelMemoryBytes / 6);
}

/// The parallel road's memory for its parts' output: what its ring leaves.
inline std::size_t ParallelPartsBytes(const RowPipelineShape& shape) {
    return shape.parallelMemoryBytes - ParallelRingBytes(shape);
}

} // namespace orvane
