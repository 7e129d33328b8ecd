// What loads allocate, measured with a counting operator new: a short file never makes the
// component allocate a chunk's declared length, only the buffers of the image it decodes; a
// header beyond the size limits is refused before anything of its size exists; and memory that
// runs out ends the load with the memory error status, leaving the object as the rules say.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "alloc/counting_allocator.h"
#include "chunks/chunk_store.h"
#include "decode/build_bitmap.h"
#include "platform/inflate_stream.h"
#include "support/load_fixture.h"

namespace orvane {
namespace {

using test::PngWriter;

// The read buffer of a file and the small records of a load: nothing in a load of a short file
// that is not an image buffer comes near this.
constexpr std::size_t kOverhead = 96 * 1024;

struct Measured {
    test::LoadOutcome outcome;
    test::AllocationStats stats;
};

// A store of the IHDR of a 16-bit RGBA image of `width` x `height` and `stream` in IDAT chunks of
// `pieceBytes`.
ChunkStore Rgba16Store(std::uint32_t width, std::uint32_t height, const Bytes& stream,
                       std::size_t pieceBytes) {
    ChunkStore store;
    PNGCHUNK ihdr;
    ihdr.ChkType = "IHDR";
    ihdr.ChkData = test::IhdrData(width, height, 16, 6);
    ihdr.ChkLength = static_cast<std::int32_t>(ihdr.ChkData.size());
    store.Add(ihdr);
    for (std::size_t at = 0; at < stream.size(); at += pieceBytes) {
        PNGCHUNK idat;
        idat.ChkType = "IDAT";
        idat.ChkData.assign(stream.begin() + static_cast<long>(at),
                            stream.begin() +
                                static_cast<long>(std::min(stream.size(), at + pieceBytes)));
        idat.ChkLength = static_cast<std::int32_t>(idat.ChkData.size());
        store.Add(idat);
    }
    return store;
}

Measured MeasureLoad(cPNG& png, const std::string& path, std::size_t cap = 0) {
    test::EventRecorder recorder;
    recorder.events.reserve(64); // the recorder's own strings stay small
    Measured m;
    {
        const test::CountAllocations counting(cap);
        m.outcome = test::LoadPath(png, path, recorder);
        m.stats = counting.Stats();
    }
    return m;
}

// Files of under 100 bytes whose length fields declare up to 2 GiB: refused or decoded, none
// makes a request anywhere near the declared size.
TEST(Allocation, ShortFilesNeverAllocateADeclaredLength) {
    const Bytes stream = test::Deflate(test::Scanlines({{1, 2}, {3, 4}}));
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"tEXt of 2^31 - 1", PngWriter().Ihdr(2, 2, 8, 0).Chunk("tEXt", {}, 0x7FFFFFFF).bytes()},
        {"IDAT of 1 GiB", PngWriter().Ihdr(2, 2, 8, 0).Chunk("IDAT", {0x78}, 0x40000000).bytes()},
        {"IEND of 16 MiB",
         PngWriter().Ihdr(2, 2, 8, 0).Idat(stream).Chunk("IEND", {}, 1 << 24).bytes()},
        {"first record of 2^31 - 1", PngWriter().Chunk("zzZz", {1}, 0x7FFFFFFF).bytes()},
    };
    test::TempDir dir;
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        ASSERT_LT(bytes.size(), 100u);
        cPNG png;
        const Measured m = MeasureLoad(png, dir.Write("short.png", bytes));
        EXPECT_EQ(m.outcome.result, pngeInvalidFile);
        EXPECT_LE(m.stats.largest, kOverhead);
        EXPECT_LE(m.stats.peakLive, 2 * kOverhead);
    }
}

// The input an inflater that streams gathers small pieces into while it inflates (0 for one that
// takes each piece where it is, and for one of whole buffers).
std::size_t StagingBytes() {
    const std::unique_ptr<platform::InflateStream> stream = platform::OpenInflateStream();
    return stream != nullptr ? stream->StagingBytes() : 0;
}

// A 60-byte file whose header declares 1000 x 1000 RGBA pixels over a stream of a few bytes
// decodes legitimately (the stream's missing tail is zero); the largest buffers it makes are
// the image's: its 4,001,000 bytes of scanlines (or the worker's ring, which holds them all here)
// and its 4,000,000-byte bitmap, at most two of them alive at once. The worker allocates the
// bitmap while the caller's thread inflates, so the inflater's staged input may be alive beside
// both or gone before the bitmap exists, as the threads happen to run: the bound counts it.
TEST(Allocation, AShortFileAllocatesOnlyTheDecodedImage) {
    const Bytes file = PngWriter()
                           .Ihdr(1000, 1000, 8, 6)
                           .Idat(test::Deflate(test::Scanlines({{9, 9, 9, 9}})))
                           .Iend()
                           .bytes();
    ASSERT_LT(file.size(), 100u);
    const std::size_t staging = StagingBytes();
    test::TempDir dir;
    cPNG png;
    const Measured m = MeasureLoad(png, dir.Write("short.png", file));
    ASSERT_EQ(m.outcome.result, pngeSucceeded) << m.outcome.errorMessage;
    const std::size_t scanlines = (1000 * 4 + 1) * 1000;
    const std::size_t bitmap = 1000 * 4 * 1000;
    EXPECT_EQ(png.Bitmap().Bits.size(), bitmap);
    EXPECT_LE(m.stats.largest, scanlines);
    EXPECT_GE(m.stats.largest, bitmap); // the image was built in full
    EXPECT_LE(m.stats.peakLive, scanlines + bitmap + staging + kOverhead);
}

// An image loaded on the caller's thread alone streams its rows through a ring of about 256 KiB
// into the bitmap where the inflater streams: no buffer of its 1,440,600 bytes of scanlines
// exists, whatever shape the stream's pieces have. An inflater of whole buffers takes the road of
// one step after the other, whose largest block is those scanlines.
TEST(Allocation, AnImageStreamsThroughARingWhereTheInflaterStreams) {
    const bool streams = platform::OpenInflateStream() != nullptr;
    Bytes scanlines;
    for (int y = 0; y < 600; ++y) {
        scanlines.push_back(static_cast<std::uint8_t>(y % 5));
        for (int x = 0; x < 600 * 4; ++x) {
            scanlines.push_back(static_cast<std::uint8_t>(x * 7 + y));
        }
    }
    const Bytes stream = test::Deflate(scanlines);
    test::TempDir dir;
    for (const std::size_t piece : {stream.size(), std::size_t{8192}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        PngWriter writer;
        writer.Ihdr(600, 600, 8, 6);
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::size_t end = std::min(stream.size(), at + piece);
            writer.Idat(Bytes(stream.begin() + static_cast<long>(at),
                              stream.begin() + static_cast<long>(end)));
        }
        const std::string path = dir.Write("streamed.png", writer.Iend().bytes());
        cPNG png;
        png.SetOptions({.Threads = 1});
        const Measured m = MeasureLoad(png, path);
        ASSERT_EQ(m.outcome.result, pngeSucceeded) << m.outcome.errorMessage;
        const std::size_t bitmap = 600 * 4 * 600;
        ASSERT_EQ(png.Bitmap().Bits.size(), bitmap);
        if (!streams) {
            EXPECT_EQ(m.stats.largest, scanlines.size());
            continue;
        }
        EXPECT_EQ(m.stats.largest, bitmap);
        // The file's store and the bitmap, beside a ring far smaller than the scanlines.
        EXPECT_LE(m.stats.peakLive, 2 * stream.size() + bitmap + 512 * 1024 + kOverhead);
    }
}

// Headers beyond the 32-bit size limits end with the decoding error status before anything of
// their declared size is requested: scanlines or a finished bitmap past the range (2-bit samples
// widened to a byte each, 1-bit indices expanded to 32-bit pixels by a tRNS chunk).
TEST(Allocation, HeadersBeyondTheLimitsAllocateNothingOfTheirSize) {
    struct Case {
        std::uint32_t width, height;
        std::uint8_t depth = 8, colorType = 0;
        bool transparentPalette = false;
    };
    const std::vector<Case> cases = {
        {0x7FFFFFFF, 1},
        {1, 0x7FFFFFFF},
        {65536, 32768},
        {0x7FFFFFFF, 0x7FFFFFFF},
        {0x7FFFFFFF, 0x7FFFFFFF, 16, 6},
        {0x02000000, 1, 16, 6},
        {0x7FFFFFFF, 1, 1, 0},
        {65536, 32768, 2, 0},
        {65536, 16384, 1, 3, true},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " depth " +
                     std::to_string(c.depth) + " colour type " + std::to_string(c.colorType));
        PngWriter writer;
        writer.Ihdr(c.width, c.height, c.depth, c.colorType);
        if (c.transparentPalette) {
            writer.Chunk("PLTE", Bytes(6, 0x40)).Chunk("tRNS", {0});
        }
        const Bytes file = writer.Idat(test::Deflate(Bytes(8, 0))).Iend().bytes();
        cPNG png;
        const Measured m = MeasureLoad(png, dir.Write("limits.png", file));
        EXPECT_EQ(m.outcome.errorKind, LoadError::Kind::ImageData);
        EXPECT_LE(m.stats.largest, kOverhead);
    }
}

// The host's limits: a 1000 x 1000 RGBA file over a short stream, interlaced or not, with each
// limit one pixel or byte below the image refused before anything of its size is requested, and
// with the limit exactly at the image decoded in full. A file of under 100 bytes that declares
// 20000 x 20000 pixels is refused by each limit in the same way.
TEST(Allocation, HostLimitsRefuseBeforeAllocatingAndAcceptExactlyAtTheImage) {
    struct Limit {
        std::string what;
        void (*set)(LoadOptions&, std::int64_t);
        std::int64_t at;
    };
    const std::vector<Limit> limits = {
        {"width", [](LoadOptions& o, std::int64_t v) { o.MaxWidth = v; }, 1000},
        {"height", [](LoadOptions& o, std::int64_t v) { o.MaxHeight = v; }, 1000},
        {"bitmap bytes", [](LoadOptions& o, std::int64_t v) { o.MaxBitmapBytes = v; }, 4000000},
    };
    test::TempDir dir;
    for (const std::uint8_t interlace : {0, 1}) {
        const std::string path = dir.Write("limit.png", PngWriter()
                                                            .Ihdr(1000, 1000, 8, 6, interlace)
                                                            .Idat(test::Deflate(Bytes(8, 0)))
                                                            .Iend()
                                                            .bytes());
        for (const Limit& limit : limits) {
            for (const std::int64_t value : {limit.at - 1, limit.at}) {
                SCOPED_TRACE(limit.what + " " + std::to_string(value) + ", interlace " +
                             std::to_string(interlace));
                LoadOptions options;
                options.DecodeInterlaced = true;
                limit.set(options, value);
                cPNG png;
                png.SetOptions(options);
                const Measured m = MeasureLoad(png, path);
                if (value < limit.at) {
                    EXPECT_EQ(m.outcome.errorKind, LoadError::Kind::ImageData);
                    EXPECT_LE(m.stats.largest, kOverhead);
                } else {
                    ASSERT_EQ(m.outcome.result, pngeSucceeded) << m.outcome.errorMessage;
                    EXPECT_EQ(png.Bitmap().Bits.size(), 4000000u);
                    EXPECT_GE(m.stats.largest, 4000000u);
                }
            }
        }
    }

    const Bytes huge =
        PngWriter().Ihdr(20000, 20000, 8, 6).Idat(test::Deflate(Bytes(8, 0))).Iend().bytes();
    ASSERT_LT(huge.size(), 100u);
    const std::string path = dir.Write("huge.png", huge);
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.what);
        LoadOptions options;
        limit.set(options, limit.at);
        cPNG png;
        png.SetOptions(options);
        const Measured m = MeasureLoad(png, path);
        EXPECT_EQ(m.outcome.errorKind, LoadError::Kind::ImageData);
        EXPECT_LE(m.stats.largest, kOverhead);
    }
}

// Bytes handed over to LoadMemory are released once the chunks are read, so that they are never
// held beside the bitmap: the load's peak is below that of the same bytes viewed by at least the
// smaller of the two (here both about 2 MB: 700 x 700 RGBA stored without compression).
TEST(Allocation, BytesHandedOverAreGoneBeforeTheBitmapIsBuilt) {
    std::vector<Bytes> rows(700, Bytes(700 * 4));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            rows[y][x] = static_cast<std::uint8_t>(x * 7 + y * 3);
        }
    }
    const Bytes file = PngWriter()
                           .Ihdr(700, 700, 8, 6)
                           .Idat(test::Deflate(test::Scanlines(rows), 0))
                           .Iend()
                           .bytes();
    std::size_t peak[2] = {};
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "handed over" : "viewed");
        cPNG png;
        test::EventRecorder recorder;
        recorder.events.reserve(64);
        test::LoadOutcome outcome;
        {
            const test::CountAllocations counting;
            Bytes input = file; // counted, as the caller's own bytes
            outcome = owned ? test::LoadOwnedMemory(png, std::move(input), "in", recorder)
                            : test::LoadNamedMemory(png, input, "in", recorder);
            peak[owned] = counting.Stats().peakLive;
        }
        ASSERT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
        ASSERT_EQ(png.Bitmap().Bits.size(), 700u * 700u * 4u);
    }
    EXPECT_LE(peak[1] + file.size() / 2, peak[0])
        << peak[1] << " handed over, " << peak[0] << " viewed";
}

// A store of many small records (a file written with tiny IDAT chunks) holds, beside their
// data, little more than a compact record of each at any moment of its growth: no PNGCHUNK, key
// string or buffer of its own per record, and no copy of the whole store made as it grows; the
// data share blocks whose slack is at most the last block's. 100,000 records of 64 bytes: a
// store of PNGCHUNK records (72 bytes each, and a buffer of its own for each one's data) needs
// more than twice the data. Records of one type and size, their data back to back, are one
// stretch and cost their 4-byte CRC each; records whose sizes alternate form no stretch, and each
// costs a stretch of its own (28 bytes), its CRC and its place in its type's list of stretches
// (4 bytes, 12 while that list is copied to a larger one); each bound leaves 4 bytes a record for
// the containers' own blocks.
TEST(Allocation, AStoreOfManySmallRecordsCostsLittleBeyondTheirData) {
    constexpr std::size_t kRecords = 100000;
    constexpr std::size_t kData = 64;
    constexpr std::size_t kLastBlock = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::size_t sizeStep; // record i holds kData + i % sizeStep bytes
        std::size_t perRecord;
    };
    const Case cases[] = {
        {"one stretch", 1, 4 + 4},
        {"no stretch", 2, 28 + 4 + 12 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t peak = 0;
        std::size_t data = 0;
        {
            const test::CountAllocations counting;
            ChunkStore store;
            for (std::size_t i = 0; i < kRecords; ++i) {
                PNGCHUNK chunk;
                chunk.ChkType = "IDAT";
                chunk.ChkData.assign(kData + i % c.sizeStep, static_cast<std::uint8_t>(i));
                chunk.ChkLength = static_cast<std::int32_t>(chunk.ChkData.size());
                data += chunk.ChkData.size();
                store.Add(std::move(chunk));
            }
            peak = counting.Stats().peakLive;
            ASSERT_EQ(store.size(), kRecords);
            const std::optional<ChunkView> last = store.Find("IDAT100000");
            ASSERT_TRUE(last);
            EXPECT_EQ(last->ChkData.size(), kData + (kRecords - 1) % c.sizeStep);
            EXPECT_EQ(last->ChkData[0], static_cast<std::uint8_t>(99999));
        }
        EXPECT_LE(peak, data + kRecords * c.perRecord + kLastBlock)
            << (peak - data) / kRecords << " bytes a record beside its data";
    }
}

// Memory that runs out while a chunk is read: the memory error status, naming the file, and the
// object as it was. While the image is decoded: the same status, with the new chunks and header
// and the previous bitmap.
TEST(Allocation, MemoryThatRunsOutEndsTheLoadWithTheMemoryError) {
    test::TempDir dir;
    const std::string previous = dir.Write(
        "previous.png",
        PngWriter().Ihdr(1, 1, 8, 0).Idat(test::Deflate(test::Scanlines({{5}}))).Iend().bytes());
    const std::string bigChunk =
        dir.Write("bigchunk.png",
                  PngWriter().Ihdr(1, 1, 8, 0).Chunk("tEXt", Bytes(300000, 'x')).Iend().bytes());
    const std::string bigImage =
        dir.Write("bigimage.png",
                  PngWriter().Ihdr(400, 400, 8, 6).Idat(test::Deflate(Bytes(8, 0))).Iend().bytes());

    for (const std::string& path : {bigChunk, bigImage}) {
        SCOPED_TRACE(path);
        cPNG png;
        test::EventRecorder recorder;
        ASSERT_EQ(test::LoadPath(png, previous, recorder).result, pngeSucceeded);
        const Bytes bits = png.Bitmap().Bits;
        const ChunkStore* chunks = &png.Chunks();

        const Measured m = MeasureLoad(png, path, 200000);
        ASSERT_EQ(m.outcome.errorKind, LoadError::Kind::OutOfMemory);
        EXPECT_NE(m.outcome.errorMessage.find(path), std::string::npos) << m.outcome.errorMessage;
        EXPECT_NE(m.outcome.errorMessage.find("memory"), std::string::npos)
            << m.outcome.errorMessage;
        EXPECT_EQ(png.Bitmap().Bits, bits);
        if (path == bigChunk) {
            EXPECT_EQ(&png.Chunks(), chunks);
            EXPECT_EQ(png.Width(), 1);
        } else {
            EXPECT_NE(&png.Chunks(), chunks);
            EXPECT_EQ(png.Width(), 400);
        }
    }
}

// The parallel inflater's road needs the worker's ring and its rounds of parts besides the bitmap:
// where they cannot be had, it falls back, before any event, to the fused ring and its small
// ring, and the image still decodes. Here the scanlines (16-bit RGBA) are twice the bitmap, and
// the cap lies just above the bitmap.
TEST(Allocation, TheParallelRoadWithoutMemoryForItsScanlinesTakesTheFusedRing) {
    if (!ParallelInflateBuilt()) {
        GTEST_SKIP() << "no parallel inflater in this build";
    }
    const std::uint32_t width = 500;
    const std::uint32_t height = 400;
    Bytes scanlines;
    for (std::uint32_t y = 0; y < height; ++y) {
        scanlines.push_back(static_cast<std::uint8_t>(y % 5));
        for (std::uint32_t x = 0; x < width * 8; ++x) {
            scanlines.push_back(static_cast<std::uint8_t>(x / 9 + y * 3));
        }
    }
    const ChunkStore store = Rgba16Store(width, height, test::Deflate(scanlines), 8192);
    const PNGHEADER header =
        test::Header(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 16, 6);
    // A memory whose ring is the worker's 4 MiB, which cannot be had beside the bitmap here.
    const RowPipelineShape parallel{.parallelFrom = 0,
                                    .parallelMinParts = 2,
                                    .parallelPartBytes = 1,
                                    .parallelMemoryBytes = std::size_t{24} << 20};
    const LoadOptions twoThreads{.Threads = 2};
    RoadChoice free;
    const PNGBITMAP want = BuildBitmap(
        store, header, twoThreads, [](std::int32_t) {}, parallel, &free);
    EXPECT_EQ(free.road, Road::ParallelInflate);

    const std::size_t bitmap = std::size_t{width} * 4 * height;
    ASSERT_GT(scanlines.size(), bitmap + 64 * 1024);
    RoadChoice capped;
    std::vector<std::int32_t> events;
    PNGBITMAP got;
    {
        const test::CountAllocations counting(bitmap + 64 * 1024);
        got = BuildBitmap(
            store, header, twoThreads, [&](std::int32_t v) { events.push_back(v); }, parallel,
            &capped);
    }
    EXPECT_EQ(capped, (RoadChoice{Road::FusedRing, RoadReason::NoMemoryForRing}));
    EXPECT_EQ(events, (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(got.Bits, want.Bits);
}

// The parallel road hands each part's bytes to the worker's ring as the part is taken, within its
// memory: its peak is the bitmap, shape.parallelMemoryBytes (its ring and the pool of its parts'
// buffers), each thread's inflater, search and staging, and one room for a stretch decoded again
// in a buffer of its own, far from the scanlines, which here (16-bit RGBA, twice the bitmap)
// would not fit under the cap. It stays the parallel road, in many parts, not the serial
// inflater's answer, and builds the same bitmap.
TEST(Allocation, TheParallelRoadHoldsAWindowOfPartsNotTheScanlines) {
    if (!ParallelInflateBuilt()) {
        GTEST_SKIP() << "no parallel inflater in this build";
    }
    const std::uint32_t width = 2000;
    const std::uint32_t height = 1200;
    std::mt19937 random(5);
    Bytes scanlines;
    scanlines.reserve((std::size_t{width} * 8 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        scanlines.push_back(static_cast<std::uint8_t>(y % 5));
        for (std::uint32_t x = 0; x < width * 8; ++x) {
            scanlines.push_back(
                static_cast<std::uint8_t>(x / 11 + y / 3 + (x % 8) * 30 + random() % 4));
        }
    }
    const ChunkStore store =
        Rgba16Store(width, height, test::Deflate(scanlines, 6), std::size_t{1} << 16);
    const PNGHEADER header =
        test::Header(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 16, 6);
    constexpr unsigned kThreads = 3;
    const RowPipelineShape parallel{.parallelFrom = 0,
                                    .parallelMinParts = 2,
                                    .parallelPartBytes = 256 << 10,
                                    .parallelMemoryBytes = std::size_t{3} << 20};
    const RowPipelineShape single{.parallelFrom = std::numeric_limits<std::size_t>::max()};
    const LoadOptions threads{.Threads = kThreads};
    const PNGBITMAP want = BuildBitmap(
        store, header, threads, [](std::int32_t) {}, single);

    const std::size_t bitmap = std::size_t{width} * 4 * height;
    // Beyond the memory: each thread's inflater states, staging, probe and block search (under
    // 768 KiB), and one part's room (at most half the parts' memory: the pool has a buffer for
    // each worker and one more) for a stretch decoded again outside the pool.
    const std::size_t bound = bitmap + parallel.parallelMemoryBytes +
                              kThreads * (std::size_t{768} << 10) +
                              ParallelPartsBytes(parallel) / 2;
    ASSERT_LT(bound, bitmap + scanlines.size());
    RoadChoice road;
    std::vector<std::int32_t> events;
    PNGBITMAP got;
    test::AllocationStats stats;
    {
        const test::CountAllocations counting(bound);
        got = BuildBitmap(
            store, header, threads, [&](std::int32_t v) { events.push_back(v); }, parallel, &road);
        stats = counting.Stats();
    }
    EXPECT_EQ(road.road, Road::ParallelInflate);
    EXPECT_GT(road.parts, 2 * kThreads);
    EXPECT_LE(stats.peakLive, bound);
    EXPECT_EQ(events, (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(got.Bits, want.Bits);
}

} // namespace
} // namespace orvane
