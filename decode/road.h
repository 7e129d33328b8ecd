// The road a load's row work takes from the stored image data to the bitmap, chosen in one place
// from the header, the options, what the inflater can do and the ring's shape. Every road gives
// the same bitmap and raises the same stages; they differ in memory, threads and speed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/load_options.h"
#include "base/records.h"
#include "decode/row_pipeline_shape.h"

namespace orvane {

/// How the scanlines reach the bitmap.
enum class Road {
    WorkerRing,       ///< inflated into a ring on the caller's thread, finished by one worker
    FusedRing,        ///< inflated into a small ring, each window finished on the caller's thread
    WholeBuffer,      ///< all scanlines inflated into one buffer, then unfiltered, then converted
    InterlacedPasses, ///< the seven passes inflated and unfiltered, then placed into the image
    ParallelInflate,  ///< inflated in parts on several threads into the worker's ring
};

/// Why a road was taken.
enum class RoadReason {
    Interlaced,        ///< Adam7 data decoded pass by pass (InterlacedPasses)
    LargeStream,       ///< image data large enough to inflate on several threads (ParallelInflate)
    LargeImage,        ///< scanlines of at least shape.from bytes, a worker allowed (WorkerRing)
    SmallImage,        ///< scanlines below shape.from bytes (FusedRing)
    CheapRows,         ///< automatic threads: rows whose work does not pay a worker (FusedRing)
    OneCore,           ///< automatic threads: this process may run on one core only (FusedRing)
    CoresBusy,         ///< automatic threads: other work holds all its cores but one (FusedRing)
    OneThread,         ///< the options ask for the caller's thread alone (FusedRing)
    NoThreadsBuilt,    ///< a build without the worker (FusedRing)
    ThreadUnavailable, ///< fall-back: the worker's thread could not be started (FusedRing)
    WholeBuffersOnly,  ///< the inflater has no streaming form (WholeBuffer)
    StreamingOff,      ///< the shape turns both rings off (WholeBuffer)
    NoMemoryForRing,   ///< fall-back: the ring, its bitmap or pixel table could not be had
};

struct RoadChoice {
    Road road = Road::WholeBuffer;
    RoadReason reason = RoadReason::StreamingOff;
    unsigned threads = 0; ///< ParallelInflate: the threads its inflation may run on (else 0)
    unsigned parts = 0;   ///< ParallelInflate, once run: the parts inflated (1: the serial answer)
    bool stoppedGuessing = false; ///< ParallelInflate, once run: its guessed parts did not pay,
                                  ///< the rest decoded in order (ParallelInflateStats)

    friend bool operator==(const RoadChoice&, const RoadChoice&) = default;
};

/// What the bound inflater can do, and where the load may run.
struct RoadAbilities {
    bool inflaterStreams = false; ///< platform::OpenInflateStream gives a stream
    unsigned cores = 1;           ///< cores this load may use now (automatic threads)
    bool coresBusy = false;       ///< `cores` is below what the process may run on: other work
                                  ///< holds the rest (FreeCores)
};

/// The road of the image of `header`, becoming a bitmap of `bitCount` bits a pixel, whose image
/// data takes `dataBytes` stored bytes, under `options` and `shape`: the one choice, made once per
/// load. Reads as a table, first row first:
///   interlaced and decoded pass by pass      InterlacedPasses  Interlaced
///   the inflater takes whole buffers only    WholeBuffer       WholeBuffersOnly
///   not interlaced, the parallel inflater built, scanlines of at least shape.parallelFrom bytes,
///   and the threads and the image data give shape.parallelMinParts parts of
///   shape.parallelPartBytes (ParallelInflateThreads):
///     options.Threads >= 2                   ParallelInflate   LargeStream (that many threads)
///     automatic, shape.parallelThreads cores free, rows not CheapRowWork
///                                            ParallelInflate   LargeStream (parallelThreads)
///     (never with options.Threads == 1)
///   scanlines of at least shape.from bytes:
///     no worker in this build                FusedRing         NoThreadsBuilt (or as below)
///     options.Threads == 1                   FusedRing         OneThread
///     automatic, one core                    FusedRing         OneCore
///     automatic, one core free, others busy  FusedRing         CoresBusy
///     automatic, cheap rows (CheapRowWork)   FusedRing         CheapRows
///     otherwise                              WorkerRing        LargeImage
///   shape.fused                              FusedRing         SmallImage
///   otherwise                                WholeBuffer       StreamingOff
/// A road that then cannot start falls back as FallBackFrom says.
RoadChoice ChooseRoad(const PNGHEADER& header, std::uint16_t bitCount, const LoadOptions& options,
                      const RoadAbilities& abilities, const RowPipelineShape& shape,
                      std::uint64_t dataBytes = 0);

/// The threads the parallel inflater runs on for the image of `header` with `dataBytes` stored
/// bytes of image data, `cores` free now: options.Threads when 2 or more, shape.parallelThreads
/// under automatic threads where at least that many cores are free and the rows (becoming a bitmap
/// of `bitCount` bits a pixel) are not CheapRowWork, in either case only where the
/// threads and the data give at least shape.parallelMinParts parts (and two) of
/// shape.parallelPartBytes; 0 (not taken) otherwise: in builds without it, for interlaced data,
/// below shape.parallelFrom bytes of scanlines, and with one thread. (The road holds
/// shape.parallelMemoryBytes of ring and parts' buffers and its threads' inflaters beside the
/// bitmap; a stream whose guessed parts do not pay stops guessing and is decoded in order.)
unsigned ParallelInflateThreads(const PNGHEADER& header, std::uint16_t bitCount,
                                const LoadOptions& options, const RowPipelineShape& shape,
                                std::uint64_t dataBytes, unsigned cores);

/// The road a road that could not start falls back to: WorkerRing or ParallelInflate without a
/// thread to the fused ring (ThreadUnavailable); either ring without memory to the whole buffer
/// (NoMemoryForRing); ParallelInflate without memory for its ring or bitmap to the fused ring,
/// the road of least memory (NoMemoryForRing).
RoadChoice FallBackFrom(Road road, bool noThread);

/// True when the image of `header`, becoming a bitmap of `bitCount` bits a pixel, has rows so
/// cheap to finish that, under automatic threads, a second thread does not pay for itself:
/// palette images and samples of fewer than 8 bits that stay indexed (8 bits a pixel or fewer),
/// which encoders store without filters and whose rows are copied, inflation being nearly all of
/// their load. Rows that expand into 32-bit pixels (a palette with transparency, a grey key) are
/// not cheap: a worker pays for them as for any other.
bool CheapRowWork(const PNGHEADER& header, std::uint16_t bitCount);

/// True in builds that have the worker thread.
bool WorkerThreadBuilt();

/// True in builds that have the parallel inflater as a road: threads and an inflater that
/// streams on a POSIX host (ISA-L or zlib; not libdeflate, not the Windows server).
bool ParallelInflateBuilt();

/// The cores this process may run on now (its affinity where the host says, else the hardware's
/// threads; at least 1).
unsigned UsableCores();

/// The cores of UsableCores() this load may use now, the others busy with other work: the
/// machine's running tasks and this process's running threads (on Linux, from /proc), the caller
/// among them, counted at this moment (CoresFreeNow over ReadCoreFigures); at least 1. Read only
/// where a road weighs it (RoadWeighsCores).
unsigned FreeCores();

/// True when the road of the image of `header` under `options` and `shape` may depend on the
/// cores free now: automatic threads, a build with the worker, scanlines of at least shape.from
/// bytes (or shape.parallelFrom where the parallel inflater is built). Elsewhere no road asks, and
/// the load counts nothing.
bool RoadWeighsCores(const PNGHEADER& header, const LoadOptions& options,
                     const RowPipelineShape& shape);

/// "worker ring", "fused ring", "whole buffer", "interlaced passes" or "parallel inflate".
const char* RoadName(Road road);

/// The reason in a few words, for diagnostics.
const char* RoadReasonName(RoadReason reason);

} // namespace orvane
