// The roads that stream rows through a ring into the bitmap give what the whole buffer gives: the
// same bitmap, the same stages on the caller's thread, the same failures. The worker's pipeline
// and the fused road on the caller's thread are each forced on here (small images, small rings,
// batches down to one byte) and compared with the whole buffer, and every load says which road it
// took: a road that silently falls back fails. Builds without threads take the fused road where
// the worker's shapes ask for the pipeline; an inflater of whole buffers takes the whole buffer.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <thread>

#include "base/events.h"
#include "decode/build_bitmap.h"
#include "decode/image_data.h"
#include "decode/road.h"
#include "decode/row_ring.h"
#include "image/cpng.h"
#include "platform/inflate_stream.h"
#include "support/png_writer.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

struct Outcome {
    std::optional<PNGBITMAP> bitmap;
    std::optional<LoadError::Kind> error;
    std::vector<std::int32_t> events;
    bool otherThread = false; // a stage raised on another thread
    RoadChoice road;
};

Outcome Build(const ChunkStore& store, const PNGHEADER& header, const RowPipelineShape& shape,
              LoadOptions options = {}, std::int32_t threads = 2) {
    Outcome run;
    const std::thread::id caller = std::this_thread::get_id();
    // The worker (or the parallel inflater) wherever a shape asks for it, whatever this
    // machine's cores.
    options.Threads = threads;
    try {
        run.bitmap = BuildBitmap(
            store, header, options,
            [&](std::int32_t v) {
                run.events.push_back(v);
                run.otherThread = run.otherThread || std::this_thread::get_id() != caller;
            },
            shape, &run.road);
    } catch (const LoadError& e) {
        run.error = e.kind();
    }
    return run;
}

// The road a shape asks for, as this build can take it: without threads the worker's shapes
// take the fused ring, and an inflater of whole buffers takes the whole buffer for every shape.
Road InThisBuild(Road asked) {
    if (!platform::InflaterStreams()) {
        return Road::WholeBuffer;
    }
    if (asked == Road::WorkerRing && !WorkerThreadBuilt()) {
        return Road::FusedRing;
    }
    if (asked == Road::ParallelInflate && !ParallelInflateBuilt()) {
        return Road::FusedRing; // the parallel shapes' `from` keeps the worker off
    }
    return asked;
}

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

const RowPipelineShape kWholeBuffer{.from = kNever, .fused = false};

// Rings of two scanlines, of a few and of many, filled a byte, a few bytes or much at a time:
// through the worker, then fused on the caller's thread; then the image data inflated in parts
// of a byte on two threads and of 16 bytes on seven, split anywhere in the stream, its rows
// handed from unfiltering to conversion a row or 700 bytes at a time.
struct ForcedShape {
    RowPipelineShape shape;
    Road road;                // the road it asks for
    std::int32_t threads = 2; // LoadOptions::Threads
};
const ForcedShape kForced[] = {
    {{.from = 0, .ringBytes = 0, .batchBytes = 1}, Road::WorkerRing},
    {{.from = 0, .ringBytes = 700, .batchBytes = 13}, Road::WorkerRing},
    {{.from = 0, .ringBytes = 5000, .batchBytes = 4096}, Road::WorkerRing},
    {{.from = 0, .ringBytes = 1 << 20, .batchBytes = 1 << 16}, Road::WorkerRing},
    {{.from = 0, .ringBytes = 700, .batchBytes = 300, .tailBytes = 1}, Road::WorkerRing},
    {{.from = 0, .ringBytes = 1 << 20, .batchBytes = 4096, .tailBytes = 0}, Road::WorkerRing},
    {{.from = kNever, .fusedRingBytes = 0, .fusedBatchBytes = 1}, Road::FusedRing},
    {{.from = kNever, .fusedRingBytes = 700, .fusedBatchBytes = 13}, Road::FusedRing},
    {{.from = kNever, .fusedRingBytes = 5000, .fusedBatchBytes = 4096}, Road::FusedRing},
    {{.from = kNever, .fusedRingBytes = 1 << 20, .fusedBatchBytes = 1 << 16}, Road::FusedRing},
    {{.from = kNever,
      .batchBytes = 1,
      .parallelFrom = 0,
      .parallelMinParts = 2,
      .parallelPartBytes = 1},
     Road::ParallelInflate},
    {{.from = kNever,
      .batchBytes = 700,
      .parallelFrom = 0,
      .parallelMinParts = 2,
      .parallelPartBytes = 16},
     Road::ParallelInflate,
     7},
};

std::string ShapeName(const RowPipelineShape& shape) {
    if (shape.parallelFrom == 0) {
        return "parallel, parts of " + std::to_string(shape.parallelPartBytes) + ", batch " +
               std::to_string(shape.batchBytes);
    }
    if (shape.from == kNever) {
        return "fused, ring " + std::to_string(shape.fusedRingBytes) + ", batch " +
               std::to_string(shape.fusedBatchBytes);
    }
    return "worker, ring " + std::to_string(shape.ringBytes) + ", batch " +
           std::to_string(shape.batchBytes) + ", tail " + std::to_string(shape.tailBytes);
}

void ExpectSameAsWholeBuffer(const ChunkStore& store, const PNGHEADER& header,
                             const LoadOptions& options = {}) {
    const Outcome want = Build(store, header, kWholeBuffer, options);
    EXPECT_EQ(want.road.road, Road::WholeBuffer);
    for (const auto& [shape, asked, threads] : kForced) {
        SCOPED_TRACE(ShapeName(shape));
        const Outcome got = Build(store, header, shape, options, threads);
        Road expected = InThisBuild(asked);
        if (expected == Road::ParallelInflate &&
            ImageDataBytes(store) / shape.parallelPartBytes < 2) {
            expected = Road::FusedRing; // too little data for two parts
        }
        EXPECT_EQ(got.road.road, expected) << RoadReasonName(got.road.reason);
        if (got.road.road == Road::ParallelInflate && want.bitmap) {
            // A stream that inflates was inflated in parts, not by the serial fall-back.
            EXPECT_GE(got.road.parts, 2u);
        }
        EXPECT_FALSE(got.otherThread);
        EXPECT_EQ(got.events, want.events);
        ASSERT_EQ(got.error, want.error);
        ASSERT_EQ(got.bitmap.has_value(), want.bitmap.has_value());
        if (want.bitmap) {
            EXPECT_EQ(got.bitmap->Bits, want.bitmap->Bits);
            EXPECT_EQ(got.bitmap->Palette.size(), want.bitmap->Palette.size());
            EXPECT_EQ(got.bitmap->Header.biBitCount, want.bitmap->Header.biBitCount);
            EXPECT_EQ(got.bitmap->Header.biClrUsed, want.bitmap->Header.biClrUsed);
        }
    }
}

// Every suite image through every shape; the grey and RGB images with a colour key also with the
// key applied. Interlaced images decoded pass by pass take that road whatever the shape.
TEST(RowPipeline, SuiteImagesAsTheWholeBuffer) {
    std::size_t decoded = 0;
    const LoadOptions keyed{.ColorKey = true};
    const LoadOptions interlaced{.DecodeInterlaced = true};
    for (const std::filesystem::path& path : test::SuiteFiles()) {
        cPNG png;
        try {
            if (png.LoadFile(path.string()) != pngeSucceeded) {
                continue;
            }
        } catch (const LoadError&) {
            // Image data that does not decode: the comparison below covers it as well.
        }
        SCOPED_TRACE(path.filename().string());
        const PNGHEADER& header = png.Header();
        if (png.Interlaced()) {
            for (const auto& [shape, asked, threads] : kForced) {
                EXPECT_EQ(Build(png.Chunks(), header, shape, interlaced, threads).road,
                          (RoadChoice{Road::InterlacedPasses, RoadReason::Interlaced}));
            }
            continue;
        }
        ExpectSameAsWholeBuffer(png.Chunks(), header);
        if ((header.ColorType == 0 || header.ColorType == 2) && png.Chunks().Find("tRNS1")) {
            SCOPED_TRACE("colour key");
            ExpectSameAsWholeBuffer(png.Chunks(), header, keyed);
        }
        ++decoded;
    }
    if (decoded == 0) {
        GTEST_SKIP() << "no suite files in " << test::SuiteDir();
    }
}

PNGCHUNK Chunk(const std::string& type, Bytes data) {
    PNGCHUNK c;
    c.ChkType = type;
    c.ChkLength = static_cast<std::int32_t>(data.size());
    c.ChkData = std::move(data);
    return c;
}

// Random scanlines of every filter type (runs of Paeth rows among them, and types beyond 4),
// stored as IDAT pieces of 8 KiB behind a header, a palette and a tRNS chunk.
struct Image {
    ChunkStore store;
    PNGHEADER header;
    Bytes stream;
};

Image RandomImage(std::int32_t width, std::int32_t height, std::uint8_t depth, std::uint8_t type,
                  std::size_t scanlineBytes, std::size_t dropBytes = 0) {
    std::mt19937 random(static_cast<unsigned>(width * 7 + height * 3 + depth + type));
    Bytes raw;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t pick = random() % 16;
        raw.push_back(static_cast<std::uint8_t>(pick < 6 ? 4 : pick < 14 ? pick % 5 : 5 + pick));
        for (std::size_t x = 1; x < scanlineBytes; ++x) {
            raw.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    raw.resize(raw.size() - dropBytes); // a stream that stops short
    Image image;
    image.header = test::Header(width, height, depth, type);
    image.stream = test::Deflate(raw);
    image.store.Add(Chunk("IHDR", test::IhdrData(static_cast<std::uint32_t>(width),
                                                 static_cast<std::uint32_t>(height), depth, type)));
    if (type == 3) {
        Bytes plte(3 * 200);
        for (std::size_t k = 0; k < plte.size(); ++k) {
            plte[k] = static_cast<std::uint8_t>(k * 13);
        }
        image.store.Add(Chunk("PLTE", plte));
        image.store.Add(Chunk("tRNS", Bytes{0, 50, 100, 150, 200}));
    }
    for (std::size_t at = 0; at < image.stream.size(); at += 8192) {
        const std::size_t end = std::min(image.stream.size(), at + 8192);
        image.store.Add(Chunk("IDAT", Bytes(image.stream.begin() + static_cast<long>(at),
                                            image.stream.begin() + static_cast<long>(end))));
    }
    return image;
}

TEST(RowPipeline, EveryFilterAndConversionAcrossTheRing) {
    struct Format {
        const char* name;
        std::uint8_t depth;
        std::uint8_t type;
        std::size_t bytesPerPixel8; // bytes per pixel times 8
    };
    const Format formats[] = {
        {"grey 1", 1, 0, 1},    {"grey 2", 2, 0, 2},        {"grey 16", 16, 0, 16},
        {"RGB 8", 8, 2, 24},    {"RGB 16", 16, 2, 48},      {"palette 4 with tRNS", 4, 3, 4},
        {"palette 8", 8, 3, 8}, {"grey-alpha 8", 8, 4, 16}, {"grey-alpha 16", 16, 4, 32},
        {"RGBA 8", 8, 6, 32},   {"RGBA 16", 16, 6, 64},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::int32_t width = 37;
        const std::size_t scanline = (37 * f.bytesPerPixel8 + 7) / 8 + 1;
        ExpectSameAsWholeBuffer(RandomImage(width, 90, f.depth, f.type, scanline).store,
                                test::Header(width, 90, f.depth, f.type));
    }
}

// The windows of a ring whose rows are always finished: a batch at a time, then, once less than
// two batches are left, half of what is left, never less than the tail (or what is left); without
// a tail, batches up to the end. The window always has room until the capacity is reached.
TEST(RowPipeline, TheLastWindowsHalveDownToTheTail) {
    RowWork work;
    work.height = 100;
    work.length = 10; // 1,000 bytes of scanlines, all in the ring
    struct Case {
        std::size_t batch;
        std::size_t tail;
        std::vector<std::size_t> windows;
    };
    const Case cases[] = {
        {300, 20, {300, 300, 200, 100, 50, 25, 20, 5}},
        {300, 0, {300, 300, 300, 100}},
        {300, 400, {300, 300, 300, 100}}, // a tail beyond the batch changes nothing
        {64, 1, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                 64, 64, 64, 52, 26, 13, 6,  3,  2,  1,  1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("batch " + std::to_string(c.batch) + ", tail " + std::to_string(c.tail));
        const RowRing ring(work, 1000, c.batch, c.tail);
        std::vector<std::size_t> windows;
        std::size_t produced = 0;
        std::uint8_t* window = nullptr;
        std::size_t room = 0;
        while (produced < ring.Capacity() && windows.size() < 100) {
            ring.Window(produced, work.height, window, room);
            ASSERT_GT(room, 0U);
            windows.push_back(room);
            produced += room;
        }
        EXPECT_EQ(windows, c.windows);
        ring.Window(produced, work.height, window, room);
        EXPECT_EQ(room, 0U);
    }
}

// Colour-keyed rows stream through the ring as other rows do: half the pixels of the rows stored
// without a filter equal the key, so both alphas cross every ring shape.
TEST(RowPipeline, KeyedRowsAcrossTheRing) {
    struct Format {
        const char* name;
        std::uint8_t depth;
        std::uint8_t type;
        std::size_t bytesPerPixel; // 0: 4-bit grey, two pixels a byte
        Bytes trns;
        Bytes keyBytes; // one pixel equal to the key, as stored
    };
    const Format formats[] = {
        {"grey 4", 4, 0, 0, {0, 9}, {0x99}},
        {"grey 16", 16, 0, 2, {0x12, 0x34}, {0x12, 0x34}},
        {"RGB 8", 8, 2, 3, {0, 10, 0, 20, 0, 30}, {10, 20, 30}},
        {"RGB 16", 16, 2, 6, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    const std::int32_t width = 29;
    const std::int32_t height = 70;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        std::mt19937 random(f.depth * 5u + f.type);
        const std::size_t rowBytes =
            f.bytesPerPixel == 0 ? (width + 1) / 2 : width * f.bytesPerPixel;
        Bytes raw;
        for (std::int32_t y = 0; y < height; ++y) {
            raw.push_back(static_cast<std::uint8_t>(y % 5));
            for (std::size_t x = 0; x < rowBytes; x += f.keyBytes.size()) {
                const bool key = random() % 2 == 0;
                for (const std::uint8_t b : f.keyBytes) {
                    raw.push_back(key ? b : static_cast<std::uint8_t>(random()));
                }
            }
            raw.resize(static_cast<std::size_t>(y + 1) * (rowBytes + 1));
        }
        ChunkStore store;
        store.Add(Chunk("IHDR", test::IhdrData(width, height, f.depth, f.type)));
        store.Add(Chunk("tRNS", f.trns));
        store.Add(Chunk("IDAT", test::Deflate(raw)));
        ExpectSameAsWholeBuffer(store, test::Header(width, height, f.depth, f.type),
                                LoadOptions{.ColorKey = true});
    }
}

// With the default shape the road follows the image's size and the thread count: the worker for
// scanlines of just over 512 KiB with threads allowed, the fused ring for them on one thread and
// for a small image; the parallel inflater for scanlines of 16 MiB whose data holds a part of 1 MiB
// for each of six threads (in builds that have it; the worker elsewhere).
TEST(RowPipeline, TheDefaultShapeChoosesByTheImageAndTheThreads) {
    const Image large = RandomImage(512, 257, 8, 6, 512 * 4 + 1); // just over 512 KiB
    const Image small = RandomImage(64, 64, 8, 6, 64 * 4 + 1);
    const Image huge = RandomImage(2048, 2049, 8, 6, 2048 * 4 + 1); // just over 16 MiB
    struct Case {
        const char* name;
        const Image& image;
        std::int32_t threads;
        RoadChoice want;
    };
    const Case cases[] = {
        {"large, two threads", large, 2, {Road::WorkerRing, RoadReason::LargeImage}},
        {"large, one thread", large, 1, {Road::FusedRing, RoadReason::OneThread}},
        {"small, two threads", small, 2, {Road::FusedRing, RoadReason::SmallImage}},
        {"huge, six threads", huge, 6, {Road::ParallelInflate, RoadReason::LargeStream, 6, 6}},
        {"huge, three threads", huge, 3, {Road::WorkerRing, RoadReason::LargeImage}},
        {"huge, one thread", huge, 1, {Road::FusedRing, RoadReason::OneThread}},
    };
    const Outcome wantLarge = Build(large.store, large.header, kWholeBuffer);
    const Outcome wantHuge = Build(huge.store, huge.header, kWholeBuffer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadChoice road;
        const PNGBITMAP bitmap = BuildBitmap(
            c.image.store, c.image.header, LoadOptions{.Threads = c.threads}, [](std::int32_t) {},
            {}, &road);
        RoadChoice expected = c.want;
        if (expected.road == Road::ParallelInflate && !ParallelInflateBuilt()) {
            expected = {Road::WorkerRing, RoadReason::LargeImage};
        }
        if (!platform::InflaterStreams()) {
            expected = {Road::WholeBuffer, RoadReason::WholeBuffersOnly};
        } else if (&c.image != &small && !WorkerThreadBuilt()) {
            expected = {Road::FusedRing, RoadReason::NoThreadsBuilt};
        }
        // The parallel road inflates in rounds of `threads` parts: at least one full round here.
        if (expected.road == Road::ParallelInflate) {
            EXPECT_GE(road.parts, expected.parts);
            expected.parts = road.parts;
        }
        EXPECT_EQ(road, expected) << RoadName(road.road) << ", " << RoadReasonName(road.reason);
        if (&c.image == &large) {
            EXPECT_EQ(bitmap.Bits, wantLarge.bitmap->Bits);
        } else if (&c.image == &huge) {
            EXPECT_EQ(bitmap.Bits, wantHuge.bitmap->Bits);
        }
    }
}

// Images of a photo's size and texture (smooth gradients with noise, so that the stream is
// mostly dynamic blocks with long matches, or stored blocks at level 0), their data inflated on
// six threads in parts of 128 KiB: the bitmap and stages of the whole buffer, from as many parts
// as the data holds.
TEST(RowPipeline, LargeStreamsInParallelAsTheWholeBuffer) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::uint8_t depth, type;
        std::size_t bytesPerPixel;
        int level;
        std::size_t pieceBytes; // of the IDAT chunks; 0: one chunk
    };
    const Case cases[] = {
        {"RGB 8, level 6, IDATs of 8 KiB", 1400, 900, 8, 2, 3, 6, 8192},
        {"RGBA 8, level 1, IDATs of 1 MiB", 1000, 800, 8, 6, 4, 1, 1 << 20},
        {"grey 16, level 9, one IDAT", 1200, 900, 16, 0, 2, 9, 0},
        {"RGB 8, level 0 (stored blocks)", 900, 600, 8, 2, 3, 0, 65536},
    };
    constexpr std::size_t kPartBytes = 128 << 10;
    const RowPipelineShape parallel{
        .parallelFrom = 0, .parallelMinParts = 2, .parallelPartBytes = kPartBytes};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(static_cast<unsigned>(c.width + c.level));
        const std::size_t rowBytes = static_cast<std::size_t>(c.width) * c.bytesPerPixel;
        Bytes raw;
        raw.reserve((rowBytes + 1) * static_cast<std::size_t>(c.height));
        for (std::int32_t y = 0; y < c.height; ++y) {
            raw.push_back(static_cast<std::uint8_t>(random() % 5));
            for (std::size_t x = 0; x < rowBytes; ++x) {
                const auto smooth = static_cast<std::uint32_t>(
                    x / 7 + static_cast<std::size_t>(y) / 3 + (x % c.bytesPerPixel) * 40);
                raw.push_back(static_cast<std::uint8_t>(smooth + random() % 4));
            }
        }
        const Bytes stream = test::Deflate(raw, c.level);
        ChunkStore store;
        store.Add(
            Chunk("IHDR", test::IhdrData(static_cast<std::uint32_t>(c.width),
                                         static_cast<std::uint32_t>(c.height), c.depth, c.type)));
        const std::size_t piece = c.pieceBytes == 0 ? stream.size() : c.pieceBytes;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::size_t end = std::min(stream.size(), at + piece);
            store.Add(Chunk("IDAT", Bytes(stream.begin() + static_cast<long>(at),
                                          stream.begin() + static_cast<long>(end))));
        }
        const PNGHEADER header = test::Header(c.width, c.height, c.depth, c.type);
        const Outcome want = Build(store, header, kWholeBuffer);
        const Outcome got = Build(store, header, parallel, {}, 6);
        ASSERT_TRUE(want.bitmap.has_value());
        ASSERT_TRUE(got.bitmap.has_value());
        EXPECT_EQ(got.bitmap->Bits, want.bitmap->Bits);
        EXPECT_EQ(got.events, want.events);
        EXPECT_FALSE(got.otherThread);
        if (ParallelInflateBuilt()) {
            // Parts of about 128 KiB each on six threads: no more parts than the data holds, and
            // most of them taken.
            const std::size_t most = (stream.size() + kPartBytes - 1) / kPartBytes;
            ASSERT_GE(most, 4u);
            EXPECT_GE(got.road.parts, most / 2);
            EXPECT_LE(got.road.parts, most);
            // (Whether its guesses paid is the guard's to say: ParallelInflate's tests.)
            EXPECT_EQ(got.road, (RoadChoice{Road::ParallelInflate, RoadReason::LargeStream, 6,
                                            got.road.parts, got.road.stoppedGuessing}));
        } else {
            EXPECT_NE(got.road.road, Road::ParallelInflate);
        }
    }
}

TEST(RowPipeline, StreamsThatStopShortFailOrEndEarly) {
    const std::size_t scanline = 41 * 4 + 1;
    // The last rows missing (a zero tail), and half a row missing.
    for (const std::size_t drop : {scanline * 30, scanline / 2}) {
        SCOPED_TRACE("stream short by " + std::to_string(drop));
        const Image image = RandomImage(41, 80, 8, 6, scanline, drop);
        ExpectSameAsWholeBuffer(image.store, image.header);
    }
    // Too long for the header, cut by its last byte, damaged in the middle.
    const Image image = RandomImage(41, 80, 8, 6, scanline);
    const std::vector<std::pair<const char*, std::function<void(Image&)>>> damage = {
        {"one row too many", [](Image& i) { i.header.Height = 79; }},
        {"cut by its last byte", [](Image& i) { i.stream.pop_back(); }},
        {"damaged in the middle", [](Image& i) { i.stream[i.stream.size() / 2] ^= 0x55; }},
    };
    for (const auto& [name, change] : damage) {
        SCOPED_TRACE(name);
        Image changed = image;
        change(changed);
        // The store again from the changed stream, in one piece.
        ChunkStore store;
        store.Add(*image.store.Find("IHDR1"));
        store.Add(Chunk("IDAT", changed.stream));
        ExpectSameAsWholeBuffer(store, changed.header);
        for (const ForcedShape& forced : {kForced[1], kForced[5], kForced[9]}) {
            SCOPED_TRACE(ShapeName(forced.shape));
            const Outcome got = Build(store, changed.header, forced.shape, {}, forced.threads);
            EXPECT_EQ(got.error, LoadError::Kind::ImageData);
            EXPECT_EQ(got.events, std::vector<std::int32_t>{2});
        }
    }
}

} // namespace
} // namespace orvane
