// The choice of a load's road, row by row of its table, and the fall-backs of a road that cannot
// start. The roads themselves are held to the whole buffer, each load naming the road it took, in
// decode_row_pipeline_test.cpp.
#include <gtest/gtest.h>

#include "decode/road.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

// Every member keeps its own default here, so the table rows that use this shape pin the
// thresholds a load gets when its caller sets none.
constexpr RowPipelineShape kDefault{};
// Only `fused` differs from the default shape. In the table it turns a small image, a large one on
// one thread and a large one with busy cores from the fused ring to the whole buffer, each with
// StreamingOff as the reason.
constexpr RowPipelineShape kRingsOff{.fused = false};

// A choice as a build without the worker makes it: the rows that would weigh the worker take the
// fused ring because none was built. A build without the parallel inflater takes `serial`, the
// row's choice without it.
RoadChoice InThisBuild(RoadChoice want, RoadChoice serial) {
    // This swap comes before the worker test below because the serial choice may itself need a
    // worker. In a build with neither, a wanted ParallelInflate first becomes WorkerRing and then
    // the fused ring with NoThreadsBuilt.
    if (want.road == Road::ParallelInflate && !ParallelInflateBuilt()) {
        want = serial;
    }
    // The reason counts as well as the road. A row that expects the fused ring for OneThread,
    // OneCore, CoresBusy or CheapRows keeps that road without a worker, but its reason changes,
    // and the comparison covers both. SmallImage, StreamingOff, WholeBuffersOnly and Interlaced
    // are reasons that hold in either build, so they pass through unchanged.
    const bool workerRow = want.road == Road::WorkerRing || want.reason == RoadReason::OneThread ||
                           want.reason == RoadReason::OneCore ||
                           want.reason == RoadReason::CoresBusy ||
                           want.reason == RoadReason::CheapRows;
    if (!WorkerThreadBuilt() && workerRow) {
        return {Road::FusedRing, RoadReason::NoThreadsBuilt};
    }
    return want;
}

TEST(Road, ChosenByItsTable) {
    // At 4000 x 4000 RGBA the scanlines come to about 64 MB, so size never keeps this image off
    // the worker. The two rows that use it differ in DecodeInterlaced and in whether the inflater
    // streams.
    PNGHEADER interlaced = test::Header(4000, 4000, 8, 6);
    interlaced.Interlace = 1;
    const PNGHEADER large = test::Header(1024, 1024, 8, 6);      // 4 MiB of scanlines
    // A row is 8000 / 8 = 1,000 bytes and a filter byte, so 4,000 rows make 4,004,000 bytes. That
    // is well over the worker's 512 KiB, which leaves the cheapness of the rows as the ground for
    // the fused ring.
    const PNGHEADER largeGrey1 = test::Header(8000, 4000, 1, 0); // 4 MB of 1-bit rows
    // One header serves two rows of the table: with an 8-bit bitmap its rows are cheap and stay
    // fused, with a 32-bit one they go to the worker.
    const PNGHEADER largePal8 = test::Header(2048, 2048, 8, 3);
    // 100 rows of 401 bytes are 40,100 bytes, far below the worker's 512 KiB.
    const PNGHEADER small = test::Header(100, 100, 8, 6);
    const RoadAbilities streams{true, 8};
    // This differs from `oneFree` only in the last member, yet the expected reason differs:
    // OneCore here, CoresBusy there. Both lead to the fused ring when the thread count is
    // automatic, and neither matters once a load asks for two threads.
    const RoadAbilities oneCore{true, 1};
    const RoadAbilities wholeOnly{false, 8};
    const RoadAbilities oneFree{true, 1, true}; // all the process's cores but one busy now
    const RoadAbilities twoFree{true, 2, true}; // some busy, two still free
    struct Case {
        const char* name;
        PNGHEADER header;
        LoadOptions options;
        RoadAbilities abilities;
        RowPipelineShape shape;
        // The members after this one have defaults, so a row states them only when it needs them.
        // Their order matters, because the rows are filled by position.
        RoadChoice want;
        std::uint16_t bitCount = 32; // the bitmap's bits a pixel
        // The default of 0 holds no part of any size, so a row meant for the parallel road has to
        // state its data.
        std::uint64_t dataBytes = 0; // stored bytes of image data
        RoadChoice serial{};         // the choice without the parallel inflater
    };
    // Scanlines of 16 MiB and 8 MiB of image data: four parts of 2 MiB.
    const PNGHEADER huge = test::Header(2048, 2048, 8, 6);
    // 4096 rows of 4,097 bytes pass 16 MiB, as the RGBA image does with 2048 rows of 8,193. Size
    // and data are thus equal to the parallel road's needs for both, and the bitmap's bits decide:
    // with automatic threads the 8-bit rows stay on the fused ring, with eight threads asked for
    // they inflate in parallel.
    const PNGHEADER hugePal8 = test::Header(4096, 4096, 8, 3);
    PNGHEADER hugeInterlaced = huge;
    hugeInterlaced.Interlace = 1;
    // Exactly four parts of 2 MiB. The rows with `kData - 1` hold only three whole parts, one
    // under the minimum of four, and so expect the worker even with eight threads.
    constexpr std::uint64_t kData = std::uint64_t{8} << 20;
    // `huge` has 2048 x 8,193 = 16,779,264 bytes of scanlines, 2,048 over this threshold. The row
    // named a byte short raises the threshold to 16 MiB and 2,049 bytes, one more than the image
    // has.
    constexpr RowPipelineShape kParallel{.parallelFrom = std::size_t{16} << 20,
                                         .parallelMinParts = 4,
                                         .parallelPartBytes = std::size_t{2} << 20};
    // Used in two places: as the wanted choice where the parallel road is refused, and as the
    // `serial` member of the rows that want ParallelInflate. A new row wanting the parallel road
    // must give `serial` too, or builds without that inflater would compare against an empty
    // choice.
    const RoadChoice worker{Road::WorkerRing, RoadReason::LargeImage};
    // Neighbouring rows mostly change one input, which fixes the order of the rules. Rings off
    // wins over one thread and over busy cores, for example, and a thread count of two or more is
    // taken as asked whatever the cores: four threads on one core still inflate in parallel.
    const Case cases[] = {
        {"interlaced, decoded pass by pass",
         interlaced,
         {.DecodeInterlaced = true},
         wholeOnly,
         kDefault,
         {Road::InterlacedPasses, RoadReason::Interlaced}},
        {"interlaced, as one sequence",
         interlaced,
         {},
         streams,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"an inflater of whole buffers",
         large,
         {},
         wholeOnly,
         kDefault,
         {Road::WholeBuffer, RoadReason::WholeBuffersOnly}},
        {"small", small, {}, streams, kDefault, {Road::FusedRing, RoadReason::SmallImage}},
        {"small, rings off",
         small,
         {},
         streams,
         kRingsOff,
         {Road::WholeBuffer, RoadReason::StreamingOff}},
        {"large", large, {}, streams, kDefault, {Road::WorkerRing, RoadReason::LargeImage}},
        {"large, colour key",
         large,
         {.ColorKey = true},
         streams,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"large, one thread",
         large,
         {.Threads = 1},
         streams,
         kDefault,
         {Road::FusedRing, RoadReason::OneThread}},
        {"large, one thread, rings off",
         large,
         {.Threads = 1},
         streams,
         kRingsOff,
         {Road::WholeBuffer, RoadReason::StreamingOff}},
        {"large, automatic, one core",
         large,
         {},
         oneCore,
         kDefault,
         {Road::FusedRing, RoadReason::OneCore}},
        {"large, two threads, one core",
         large,
         {.Threads = 2},
         oneCore,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"large, automatic, one core free, others busy",
         large,
         {},
         oneFree,
         kDefault,
         {Road::FusedRing, RoadReason::CoresBusy}},
        {"large, automatic, two cores free, others busy",
         large,
         {},
         twoFree,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"large, two threads, others busy",
         large,
         {.Threads = 2},
         oneFree,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"large, automatic, cores busy, rings off",
         large,
         {},
         oneFree,
         kRingsOff,
         {Road::WholeBuffer, RoadReason::StreamingOff}},
        {"large 1-bit grey, automatic",
         largeGrey1,
         {},
         streams,
         kDefault,
         {Road::FusedRing, RoadReason::CheapRows},
         1},
        {"large 1-bit grey, two threads",
         largeGrey1,
         {.Threads = 2},
         streams,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage},
         1},
        {"large 1-bit grey with a colour key, automatic: 32-bit pixels",
         largeGrey1,
         {.ColorKey = true},
         streams,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage},
         32},
        {"large 8-bit palette, automatic",
         largePal8,
         {},
         streams,
         kDefault,
         {Road::FusedRing, RoadReason::CheapRows},
         8},
        {"large 8-bit palette with transparency, automatic: 32-bit pixels",
         largePal8,
         {},
         streams,
         kDefault,
         {Road::WorkerRing, RoadReason::LargeImage},
         32},
        {"huge, automatic, eight cores: the automatic threads",
         huge,
         {},
         streams,
         kParallel,
         {Road::ParallelInflate, RoadReason::LargeStream, 4},
         32,
         kData,
         worker},
        {"huge, automatic, six threads' shape, six cores free of eight",
         huge,
         {},
         {true, 6, true},
         {.parallelFrom = std::size_t{16} << 20,
          .parallelMinParts = 4,
          .parallelPartBytes = std::size_t{1} << 20,
          .parallelThreads = 6},
         {Road::ParallelInflate, RoadReason::LargeStream, 6},
         32,
         kData,
         worker},
        {"huge, automatic, six threads' shape, five cores free",
         huge,
         {},
         {true, 5, true},
         {.parallelFrom = std::size_t{16} << 20,
          .parallelMinParts = 4,
          .parallelPartBytes = std::size_t{1} << 20,
          .parallelThreads = 6},
         worker,
         32,
         kData},
        {"huge, automatic, eight cores, data for three parts",
         huge,
         {},
         streams,
         kParallel,
         worker,
         32,
         kData - 1},
        {"huge, eight threads",
         huge,
         {.Threads = 8},
         streams,
         kParallel,
         {Road::ParallelInflate, RoadReason::LargeStream, 8},
         32,
         kData,
         worker},
        {"huge, four threads on one core",
         huge,
         {.Threads = 4},
         oneCore,
         kParallel,
         {Road::ParallelInflate, RoadReason::LargeStream, 4},
         32,
         kData,
         worker},
        {"huge, three threads: too few parts",
         huge,
         {.Threads = 3},
         streams,
         kParallel,
         worker,
         32,
         kData},
        {"huge, automatic, three cores free: too few for the parallel road",
         huge,
         {},
         {true, 3, true},
         kParallel,
         worker,
         32,
         kData},
        {"huge, automatic, four cores free of eight",
         huge,
         {},
         {true, 4, true},
         kParallel,
         {Road::ParallelInflate, RoadReason::LargeStream, 4},
         32,
         kData,
         worker},
        {"huge 8-bit palette, eight threads: inflation is its load",
         hugePal8,
         {.Threads = 8},
         streams,
         kParallel,
         {Road::ParallelInflate, RoadReason::LargeStream, 8},
         8,
         kData,
         worker},
        {"huge 8-bit palette, automatic: rows too cheap, never the parallel road",
         hugePal8,
         {},
         streams,
         kParallel,
         {Road::FusedRing, RoadReason::CheapRows},
         8,
         kData},
        {"huge, one thread",
         huge,
         {.Threads = 1},
         streams,
         kParallel,
         {Road::FusedRing, RoadReason::OneThread},
         32,
         kData},
        {"huge, automatic, one core",
         huge,
         {},
         oneCore,
         kParallel,
         {Road::FusedRing, RoadReason::OneCore},
         32,
         kData},
        {"huge, data for three parts",
         huge,
         {.Threads = 8},
         streams,
         kParallel,
         worker,
         32,
         kData - 1},
        {"huge, scanlines a byte short of the threshold",
         huge,
         {.Threads = 8},
         streams,
         {.parallelFrom = (std::size_t{16} << 20) + 2049,
          .parallelPartBytes = std::size_t{4} << 20},
         worker,
         32,
         kData},
        {"huge, interlaced, as one sequence",
         hugeInterlaced,
         {.Threads = 8},
         streams,
         kParallel,
         worker,
         32,
         kData},
        {"huge, interlaced, pass by pass",
         hugeInterlaced,
         {.DecodeInterlaced = true},
         streams,
         kParallel,
         {Road::InterlacedPasses, RoadReason::Interlaced},
         32,
         kData},
        {"huge, an inflater of whole buffers",
         huge,
         {},
         wholeOnly,
         kParallel,
         {Road::WholeBuffer, RoadReason::WholeBuffersOnly},
         32,
         kData},
    };
    // The check inside is an EXPECT, so a failing row does not stop the later ones, and the trace
    // puts the row's name on its failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadChoice got =
            ChooseRoad(c.header, c.bitCount, c.options, c.abilities, c.shape, c.dataBytes);
        // The inner call adapts the serial choice and the outer one the wanted choice. The empty
        // fallback is not reached in this table, since no row has ParallelInflate as its serial
        // choice. A choice already turned into NoThreadsBuilt passes the outer call unchanged.
        const RoadChoice want = InThisBuild(c.want, InThisBuild(c.serial, {}));
        EXPECT_EQ(got, want) << RoadName(got.road) << ", " << RoadReasonName(got.reason);
    }
}

// The cores free now are counted for exactly the loads whose road may turn on them: automatic
// threads, in a build with the worker, scanlines a worker may take (the 512 KiB of the default
// shape: 512 x 256 RGBA rows are 512 KiB and 256 bytes).
TEST(Road, CoresAreCountedOnlyWhereTheRoadWeighsThem) {
    const PNGHEADER large = test::Header(512, 256, 8, 6);
    // One row fewer gives 255 x 2,049 = 522,495 bytes, under the 524,288 of 512 KiB, so the pair
    // of headers brackets the threshold within a single row.
    const PNGHEADER justSmall = test::Header(512, 255, 8, 6);
    // A shape whose parallel road starts below the worker's size: 16 MiB of scanlines weigh the
    // cores for the parallel road alone.
    const PNGHEADER huge = test::Header(2048, 2048, 8, 6);
    constexpr RowPipelineShape kParallelFirst{.from = std::size_t{64} << 20,
                                              .parallelFrom = std::size_t{16} << 20};
    struct Case {
        const char* name;
        PNGHEADER header;
        LoadOptions options;
        // The answer for a build with the worker. The loop combines it with WorkerThreadBuilt(),
        // so without a worker every row expects false.
        bool weighs;
        RowPipelineShape shape = kDefault;
    };
    // For the parallel-sized image the answer depends on the build: its 16 MiB lie below `from` at
    // 64 MiB, so without the parallel inflater no road is left that would weigh the cores.
    const Case cases[] = {
        {"large, automatic", large, {}, true},
        {"large, automatic by a negative count", large, {.Threads = -1}, true},
        {"one row below the worker's size", justSmall, {}, false},
        {"large, one thread", large, {.Threads = 1}, false},
        {"large, two threads", large, {.Threads = 2}, false},
        {"parallel-sized, below the worker's size",
         huge,
         {},
         ParallelInflateBuilt(),
         kParallelFirst},
        {"parallel-sized, one thread", huge, {.Threads = 1}, false, kParallelFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The question is asked without the bitmap's bits or the size of the data. A true answer
        // therefore means only that the cores may matter: a large palette image can still end on
        // the fused ring for its cheap rows.
        EXPECT_EQ(RoadWeighsCores(c.header, c.options, c.shape), c.weighs && WorkerThreadBuilt());
    }
}

// The second argument separates the two failures, as the expected reasons show: with true the
// thread was unavailable, with false the memory for the ring was.
TEST(Road, ARoadThatCannotStartNamesItsFallBack) {
    // Only the thread is lacking, so the rows can still stream through a ring on the caller's
    // thread.
    EXPECT_EQ(FallBackFrom(Road::WorkerRing, true),
              (RoadChoice{Road::FusedRing, RoadReason::ThreadUnavailable}));
    EXPECT_EQ(FallBackFrom(Road::WorkerRing, false),
              (RoadChoice{Road::WholeBuffer, RoadReason::NoMemoryForRing}));
    // The last step down: the whole buffer needs no ring.
    EXPECT_EQ(FallBackFrom(Road::FusedRing, false),
              (RoadChoice{Road::WholeBuffer, RoadReason::NoMemoryForRing}));
    // A failed parallel start goes to the fused ring and not to the worker, which would need a
    // thread as well.
    EXPECT_EQ(FallBackFrom(Road::ParallelInflate, true),
              (RoadChoice{Road::FusedRing, RoadReason::ThreadUnavailable}));
    // Unlike the worker, the parallel road falls back to the fused ring even when memory was
    // short. If that ring cannot be had either, the FusedRing case above leads on to the whole
    // buffer.
    EXPECT_EQ(FallBackFrom(Road::ParallelInflate, false),
              (RoadChoice{Road::FusedRing, RoadReason::NoMemoryForRing}));
}

} // namespace
} // namespace orvane
