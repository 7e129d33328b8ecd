// BuildBitmap over every row of its decision table, compared with libpng's decode of the same
// file; its events and errors; and stores whose ChkLength no longer matches the data.
#include <gtest/gtest.h>

#include <new>

#include "base/events.h"
#include "chunks/chunk_reader.h"
#include "decode/build_bitmap.h"
#include "platform/file.h"
#include "support/case_name.h"
#include "support/png_writer.h"
#include "support/reference_decoder.h"

namespace orvane {
namespace {

using test::PngWriter;
using test::ReferenceDecode;

// --- Fixtures -----------------------------------------------------------------------------

struct Image {
    std::uint32_t width = 1;
    std::uint32_t height = 2;
    std::uint8_t depth = 8;
    std::uint8_t type = 0;
    std::vector<std::pair<std::string, Bytes>> chunks; // before the image data (PLTE, tRNS)
    std::vector<Bytes> rows;                           // raw rows
};

// Rows of pseudo-random samples; palette indices stay below `entries`.
std::vector<Bytes> RandomRows(const Image& img, unsigned seed, int entries) {
    const std::size_t bytes = test::RawRowBytes(img.width, img.depth, img.type);
    std::vector<Bytes> rows(img.height, Bytes(bytes));
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    for (Bytes& row : rows) {
        if (img.type == 3 && img.depth == 8) {
            for (auto& b : row) {
                b = static_cast<std::uint8_t>(next() % entries);
            }
        } else {
            for (auto& b : row) {
                b = next(); // sub-byte palettes below have all 2^depth entries
            }
        }
    }
    return rows;
}

Bytes Encode(const Image& img, const std::vector<std::size_t>& splits = {}) {
    const std::size_t unit = test::FilterUnitOf(img.depth, img.type);
    PngWriter png;
    png.Ihdr(img.width, img.height, img.depth, img.type);
    for (const auto& [name, data] : img.chunks) {
        png.Chunk(name, data);
    }
    // Every filter type appears across the cases.
    const Bytes stream = test::Deflate(test::CycledScanlines(img.rows, unit, img.width));
    std::vector<std::size_t> cuts;
    for (const std::size_t s : splits) {
        if (s < stream.size()) {
            cuts.push_back(s);
        }
    }
    png.Idat(stream, cuts).Iend();
    return png.bytes();
}

// The file's records read back with ReadChunk, up to IEND, into a store.
ChunkStore StoreOf(const Bytes& file) {
    platform::MemorySource source(file);
    EXPECT_TRUE(HasSignature(source));
    ChunkStore store;
    while (source.Remaining() > 0) {
        PNGCHUNK chunk = ReadChunk(source);
        const bool end = chunk.ChkType == "IEND";
        store.Add(std::move(chunk));
        if (end) {
            break;
        }
    }
    return store;
}

PNGHEADER HeaderOf(const Image& img) {
    PNGHEADER h;
    h.Width = static_cast<std::int32_t>(img.width);
    h.Height = static_cast<std::int32_t>(img.height);
    h.BitDepth = img.depth;
    h.ColorType = img.type;
    return h;
}

Bytes Plte(int entries) {
    Bytes d;
    for (int k = 0; k < entries; ++k) {
        d.insert(d.end(),
                 {static_cast<std::uint8_t>(k * 3 + 1), static_cast<std::uint8_t>(k * 5 + 2),
                  static_cast<std::uint8_t>(255 - k)});
    }
    return d;
}

Bytes Alphas(int n) {
    Bytes d;
    for (int k = 0; k < n; ++k) {
        d.push_back(static_cast<std::uint8_t>(k * 37 + 11));
    }
    return d;
}

struct Outcome {
    PNGBITMAP bitmap;
    std::vector<std::int32_t> events;
};

Outcome Build(const ChunkStore& store, const PNGHEADER& header) {
    Outcome run;
    run.bitmap = BuildBitmap(store, header, [&](std::int32_t v) { run.events.push_back(v); });
    return run;
}

// --- The decision table -------------------------------------------------------------------

struct Row {
    const char* name;
    std::uint8_t type;
    std::uint8_t depth;
    int plte; // PLTE entries, 0 for none
    int trns; // tRNS bytes, -1 for none
    std::uint16_t bitCount;
    unsigned seed = 0; // of the pseudo-random rows
};

std::vector<Row> DecisionTable() {
    std::vector<Row> table = {
        {"grey 1", 0, 1, 0, -1, 1},
        {"grey 2", 0, 2, 0, -1, 8},
        {"grey 4", 0, 4, 0, -1, 4},
        {"grey 8", 0, 8, 0, -1, 8},
        {"grey 16", 0, 16, 0, -1, 8},
        {"grey 8 with tRNS: ignored", 0, 8, 0, 2, 8},
        {"grey 1 with tRNS: ignored", 0, 1, 0, 2, 1},
        {"rgb 8", 2, 8, 0, -1, 24},
        {"rgb 16", 2, 16, 0, -1, 24},
        {"rgb 8 with tRNS: ignored", 2, 8, 0, 6, 24},
        {"rgb 16 with tRNS of length 0: ignored", 2, 16, 0, 0, 24},
        {"palette 1", 3, 1, 2, -1, 1},
        {"palette 2", 3, 2, 4, -1, 8},
        {"palette 4", 3, 4, 16, -1, 4},
        {"palette 8", 3, 8, 256, -1, 8},
        {"palette 8, 200 entries", 3, 8, 200, -1, 8},
        {"palette 4 with tRNS of length 0: not transparent", 3, 4, 16, 0, 4},
        {"palette 2 with tRNS of length 0", 3, 2, 4, 0, 8},
        {"palette 1 with tRNS", 3, 1, 2, 1, 32},
        {"palette 2 with tRNS", 3, 2, 4, 4, 32},
        {"palette 4 with tRNS shorter than the palette", 3, 4, 16, 5, 32},
        {"palette 8 with tRNS as long as the palette", 3, 8, 200, 200, 32},
        {"grey+alpha 8", 4, 8, 0, -1, 32},
        {"grey+alpha 16", 4, 16, 0, -1, 32},
        {"rgba 8", 6, 8, 0, -1, 32},
        {"rgba 16", 6, 16, 0, -1, 32},
    };
    unsigned seed = 1;
    for (Row& row : table) {
        row.seed = seed;
        seed += 6; // one seed per size of the row
    }
    return table;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class DecisionTableRow : public testing::TestWithParam<Row> {};

TEST_P(DecisionTableRow, MatchesLibpngAtEverySize) {
    const Row& row = GetParam();
    unsigned seed = row.seed;
    for (const std::uint32_t width : {1u, 3u, 5u}) {
        for (const std::uint32_t height : {2u, 3u}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            Image img;
            img.width = width;
            img.height = height;
            img.depth = row.depth;
            img.type = row.type;
            if (row.plte > 0) {
                img.chunks.emplace_back("PLTE", Plte(row.plte));
            }
            if (row.trns >= 0) {
                img.chunks.emplace_back("tRNS", Alphas(row.trns));
            }
            img.rows = RandomRows(img, seed++, row.plte);
            const Bytes file = Encode(img, {1, 7});

            const test::ReferenceImage ref = ReferenceDecode(file);
            if (!ref.decodable) {
                ADD_FAILURE() << ref.reason;
                continue;
            }
            EXPECT_EQ(ref.bitmap.Header.biBitCount, row.bitCount);
            const Outcome run = Build(StoreOf(file), HeaderOf(img));
            EXPECT_EQ(test::BitmapDifference(ref.bitmap, run.bitmap), "");
            EXPECT_EQ(run.events, (std::vector<std::int32_t>{2, 3, 4}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuildBitmap, DecisionTableRow, testing::ValuesIn(DecisionTable()),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// What libpng cannot show: the bits of a packed row beyond the width stay as the file has them.
TEST(BuildBitmap, PackedRowsKeepTheirLastByte) {
    Image img;
    img.width = 1;
    img.height = 2;
    img.depth = 1;
    img.rows = {{0xFF}, {0x7F}};
    const Outcome run = Build(StoreOf(Encode(img)), HeaderOf(img));
    EXPECT_EQ(run.bitmap.Bits, (Bytes{0x7F, 0, 0, 0, 0xFF, 0, 0, 0}));
    ASSERT_EQ(run.bitmap.Palette.size(), 2u);
    EXPECT_EQ(run.bitmap.Palette[1].rgbRed, 255);
}

TEST(BuildBitmap, IndicesBeyondThePaletteInATransparentImageAreBlack) {
    Image img;
    img.width = 5;
    img.height = 2;
    img.type = 3;
    img.chunks = {{"PLTE", Plte(3)}, {"tRNS", Alphas(2)}};
    img.rows = {{0, 1, 2, 3, 255}, {4, 2, 1, 0, 200}};
    const Bytes file = Encode(img);
    const Outcome run = Build(StoreOf(file), HeaderOf(img));
    ASSERT_EQ(run.bitmap.Bits.size(), 5u * 4 * 2);
    // Bottom row first: index 4 opens it; index 255 closes the top row.
    const Bytes blackOpaque = {0, 0, 0, 255};
    EXPECT_EQ(Bytes(run.bitmap.Bits.begin(), run.bitmap.Bits.begin() + 4), blackOpaque);
    EXPECT_EQ(Bytes(run.bitmap.Bits.begin() + 36, run.bitmap.Bits.begin() + 40), blackOpaque);
    const test::ReferenceImage ref = ReferenceDecode(file);
    ASSERT_TRUE(ref.decodable) << ref.reason;
    EXPECT_EQ(test::BitmapDifference(ref.bitmap, run.bitmap), "");
}

// --- Events and errors --------------------------------------------------------------------

Image SmallRgb() {
    Image img;
    img.width = 3;
    img.height = 2;
    img.type = 2;
    img.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
    return img;
}

LoadError::Kind ErrorOf(const ChunkStore& store, const PNGHEADER& header,
                        std::vector<std::int32_t>& events) {
    try {
        BuildBitmap(store, header, [&](std::int32_t v) { events.push_back(v); });
    } catch (const LoadError& e) {
        EXPECT_STRNE(e.what(), "");
        return e.kind();
    }
    ADD_FAILURE() << "BuildBitmap did not throw";
    return LoadError::Kind::ReadFault;
}

TEST(BuildBitmap, WithoutHeaderTheEmptyBitmapAndNoEvents) {
    ChunkStore store;
    PNGCHUNK idat;
    idat.ChkType = "IDAT";
    store.Add(idat);
    const Outcome run = Build(store, HeaderOf(SmallRgb()));
    EXPECT_EQ(test::BitmapDifference(PNGBITMAP{}, run.bitmap), "");
    EXPECT_EQ(run.bitmap.Header.biSize, 0u);
    EXPECT_TRUE(run.events.empty());
}

TEST(BuildBitmap, ImageDataThatDoesNotInflateFailsAfterStageTwo) {
    const Image img = SmallRgb();
    PngWriter noData;
    noData.Ihdr(3, 2, 8, 2).Iend();
    PngWriter emptyIdat;
    emptyIdat.Ihdr(3, 2, 8, 2).Chunk("IDAT").Iend();
    PngWriter damaged;
    const Bytes stream = test::Deflate(test::Scanlines(img.rows));
    damaged.Ihdr(3, 2, 8, 2).Idat(Bytes(stream.begin(), stream.end() - 1)).Iend();
    PngWriter tooLong;
    Bytes three = img.rows[0];
    tooLong.Ihdr(3, 2, 8, 2).Idat(test::Deflate(test::Scanlines({three, three, three}))).Iend();

    const std::pair<const char*, Bytes> files[] = {
        {"no IDAT", noData.bytes()},
        {"an IDAT without data", emptyIdat.bytes()},
        {"a stream cut short", damaged.bytes()},
        {"more data than the scanlines", tooLong.bytes()},
    };
    for (const auto& [name, file] : files) {
        std::vector<std::int32_t> events;
        EXPECT_EQ(ErrorOf(StoreOf(file), HeaderOf(img), events), LoadError::Kind::ImageData)
            << name;
        EXPECT_EQ(events, (std::vector<std::int32_t>{2})) << name;
    }
}

TEST(BuildBitmap, TooLargeImagesFailBeforeAnyEvent) {
    struct Case {
        std::int32_t width, height;
        std::uint8_t depth, type;
        bool fits;
    };
    const Case cases[] = {
        {INT32_MAX, 1, 1, 0, false},     // the bitmap row's bits leave the range
        {(1 << 25) - 1, 1, 16, 6, true}, // the widest 64-bit row whose bits stay in range
        {1 << 25, 1, 16, 6, false},      // one pixel more
        {100000, 100000, 8, 0, false},   // rows x scanline
        {40000, 20000, 4, 3, false},     // 4-bit indices fit, their 32-bit expansion does not
        {40000, 20000, 4, 0, true},      // the same without transparency fits
    };
    for (const Case& c : cases) {
        ChunkStore store;
        PNGCHUNK ihdr;
        ihdr.ChkType = "IHDR";
        store.Add(ihdr);
        if (c.type == 3) {
            PNGCHUNK plte;
            plte.ChkType = "PLTE";
            plte.ChkData = {1, 2, 3};
            plte.ChkLength = 3;
            store.Add(plte);
            PNGCHUNK trns;
            trns.ChkType = "tRNS";
            trns.ChkData = {0};
            trns.ChkLength = 1;
            store.Add(trns);
        }
        PNGHEADER h;
        h.Width = c.width;
        h.Height = c.height;
        h.BitDepth = c.depth;
        h.ColorType = c.type;
        std::vector<std::int32_t> events;
        EXPECT_EQ(ErrorOf(store, h, events), LoadError::Kind::ImageData)
            << c.width << " x " << c.height;
        // In range, it gets as far as the (missing) image data; out of range, not to stage 2.
        EXPECT_EQ(events, c.fits ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{})
            << c.width << " x " << c.height;
    }
}

// BuildBitmap translates nothing: what is thrown inside it (here by its progress sink) leaves as
// it was thrown, and no later stage is raised. The load makes memory failures its error status.
TEST(BuildBitmap, WhatIsThrownInsideLeavesAsItIs) {
    const Image img = SmallRgb();
    const ChunkStore store = StoreOf(Encode(img));
    std::vector<std::int32_t> stages;
    EXPECT_THROW(BuildBitmap(store, HeaderOf(img),
                             [&stages](std::int32_t v) {
                                 stages.push_back(v);
                                 if (v == 3) {
                                     throw std::bad_alloc();
                                 }
                             }),
                 std::bad_alloc);
    EXPECT_EQ(stages, (std::vector<std::int32_t>{2, 3}));
}

// --- Records whose ChkLength no longer matches their data ---------------------------------

// The store of `file` with `alter` applied to the record stored under `key`.
template <typename Alter>
ChunkStore Altered(const Bytes& file, const std::string& key, Alter alter) {
    ChunkStore in = StoreOf(file);
    ChunkStore out;
    for (const auto& entry : in.Entries()) {
        PNGCHUNK chunk = entry.Chunk.ToChunk();
        if (entry.Key() == key) {
            alter(chunk);
        }
        out.Add(std::move(chunk));
    }
    return out;
}

TEST(BuildBitmap, ListenerLengthsAreClampedToTheData) {
    Image pal;
    pal.width = 3;
    pal.height = 2;
    pal.type = 3;
    pal.chunks = {{"PLTE", Plte(4)}, {"tRNS", Alphas(3)}};
    pal.rows = {{0, 1, 2}, {3, 2, 1}};
    const Bytes file = Encode(pal, {3});
    const test::ReferenceImage ref = ReferenceDecode(file);
    ASSERT_TRUE(ref.decodable) << ref.reason;
    const PNGHEADER h = HeaderOf(pal);

    // Lengths beyond the data read just the data: the same bitmap.
    for (const char* key : {"IDAT1", "IDAT2", "PLTE1", "tRNS1"}) {
        for (const std::int32_t length : {INT32_MAX, 1 << 20}) {
            const Outcome run =
                Build(Altered(file, key, [&](PNGCHUNK& c) { c.ChkLength = length; }), h);
            EXPECT_EQ(test::BitmapDifference(ref.bitmap, run.bitmap), "") << key << " " << length;
        }
    }

    // A PLTE shortened to one entry: the palette has one colour, the others read as black.
    const Outcome shortPlte =
        Build(Altered(file, "PLTE1", [](PNGCHUNK& c) { c.ChkLength = 4; }), h);
    ASSERT_EQ(shortPlte.bitmap.Palette.size(), 1u);
    EXPECT_EQ(shortPlte.bitmap.Bits.size(), 3u * 4 * 2);
    EXPECT_EQ(Bytes(shortPlte.bitmap.Bits.begin(), shortPlte.bitmap.Bits.begin() + 4),
              (Bytes{0, 0, 0, 255})); // index 3, beyond PLTE and tRNS

    // A tRNS whose length reads 0 or less, or whose data went: not transparent.
    for (const auto& alter :
         {+[](PNGCHUNK& c) { c.ChkLength = 0; }, +[](PNGCHUNK& c) { c.ChkLength = -7; },
          +[](PNGCHUNK& c) { c.ChkData.clear(); }}) {
        const Outcome run = Build(Altered(file, "tRNS1", alter), h);
        EXPECT_EQ(run.bitmap.Header.biBitCount, 8);
        EXPECT_EQ(run.bitmap.Header.biClrUsed, 4u);
        EXPECT_EQ(run.bitmap.Bits, (Bytes{3, 2, 1, 0, 0, 1, 2, 0}));
    }

    // An empty palette, not transparent: the indices stay, with an empty colour table.
    const ChunkStore noTrns = Altered(file, "tRNS1", [](PNGCHUNK& c) { c.ChkLength = 0; });
    ChunkStore both;
    for (const auto& entry : noTrns.Entries()) {
        PNGCHUNK chunk = entry.Chunk.ToChunk();
        if (entry.Key() == "PLTE1") {
            chunk.ChkData.clear();
        }
        both.Add(std::move(chunk));
    }
    const Outcome empty = Build(both, h);
    EXPECT_TRUE(empty.bitmap.Palette.empty());
    EXPECT_EQ(empty.bitmap.Header.biClrUsed, 0u);
    EXPECT_EQ(empty.bitmap.Bits, (Bytes{3, 2, 1, 0, 0, 1, 2, 0}));

    // The image data shortened under the stream: it no longer inflates.
    std::vector<std::int32_t> events;
    EXPECT_EQ(ErrorOf(Altered(file, "IDAT2", [](PNGCHUNK& c) { c.ChkLength = -1; }), h, events),
              LoadError::Kind::ImageData);
    EXPECT_EQ(events, (std::vector<std::int32_t>{2}));
}

} // namespace
} // namespace orvane
