// Malformed input, swept: every prefix of suite files, one corrupted byte at every offset of a
// small file, the suite's broken files after a good load, length fields at their boundaries,
// headers at the 32-bit size limits and zlib streams damaged in each of their parts. Each case
// gets the result, the events and the object state that the loading rules give it.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/load_fixture.h"
#include "support/read_all.h"
#include "support/record_walk.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

using test::LoadOutcome;
using test::PngWriter;
using test::ReadAll;
using test::Record;
using test::Records;

// "progress 0", then ChunkFound for each of the first `count` records.
std::vector<std::string> EventsThrough(const std::vector<Record>& records, std::size_t count) {
    std::vector<std::string> events = {"progress 0"};
    for (std::size_t i = 0; i < count && i < records.size(); ++i) {
        events.push_back("chunk " + records[i].type + " " + std::to_string(records[i].length));
    }
    return events;
}

std::vector<std::string> Plus(std::vector<std::string> events,
                              std::initializer_list<const char*> more) {
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

// What an object shows, for checking that a load left it alone.
struct Shown {
    std::int32_t width, height, bitDepth;
    PNGColorTypes colorType;
    bool interlaced;
    const ChunkStore* chunks;
    PNGBITMAP bitmap;

    explicit Shown(const cPNG& png)
        : width(png.Width()), height(png.Height()), bitDepth(png.BitDepth()),
          colorType(png.ColorType()), interlaced(png.Interlaced()), chunks(&png.Chunks()),
          bitmap(png.Bitmap()) {}

    void ExpectSameHeaderIn(const cPNG& png) const {
        EXPECT_EQ(png.Width(), width);
        EXPECT_EQ(png.Height(), height);
        EXPECT_EQ(png.BitDepth(), bitDepth);
        EXPECT_EQ(png.ColorType(), colorType);
        EXPECT_EQ(png.Interlaced(), interlaced);
        EXPECT_EQ(&png.Chunks(), chunks);
    }
    void ExpectSameBitmapIn(const cPNG& png) const {
        EXPECT_EQ(png.Bitmap().Header.biWidth, bitmap.Header.biWidth);
        EXPECT_EQ(png.Bitmap().Header.biHeight, bitmap.Header.biHeight);
        EXPECT_EQ(png.Bitmap().Header.biBitCount, bitmap.Header.biBitCount);
        EXPECT_TRUE(png.Bitmap().Bits == bitmap.Bits);
    }
    void ExpectUnchanged(const cPNG& png) const {
        ExpectSameHeaderIn(png);
        ExpectSameBitmapIn(png);
    }
};

// Every prefix of a suite file, loaded into an object that holds the whole file: each ends
// before its IEND record, so each is refused, after ChunkFound for every record that lies wholly
// within it (a record cut short is refused before it is announced), and the object keeps the
// whole file's image.
class EveryPrefix : public testing::TestWithParam<std::string> {};

TEST_P(EveryPrefix, IsRefusedAfterTheRecordsItHoldsWhole) {
    const std::string& name = GetParam();
    const Bytes whole = ReadAll(test::SuiteDir() / name);
    ASSERT_GT(whole.size(), 8u);
    const std::vector<Record> records = Records(whole);
    ASSERT_EQ(records.back().end, whole.size());

    cPNG png;
    test::EventRecorder recorder;
    ASSERT_EQ(test::LoadBytes(png, whole, recorder).result, pngeSucceeded);
    const Shown loaded(png);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE("prefix of " + std::to_string(size) + " bytes");
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const LoadOutcome outcome = test::LoadBytes(png, prefix, recorder);
        EXPECT_EQ(outcome.result, pngeInvalidFile) << outcome.errorMessage;
        std::size_t complete = 0;
        while (complete < records.size() && records[complete].end <= size) {
            ++complete;
        }
        const std::vector<std::string> expected =
            size < 8 ? std::vector<std::string>{} : EventsThrough(records, complete);
        EXPECT_EQ(outcome.events, expected);
        loaded.ExpectUnchanged(png);
    }
}

INSTANTIATE_TEST_SUITE_P(MalformedSweep, EveryPrefix,
                         testing::Values("basn0g08.png", "basn2c08.png", "basn3p08.png",
                                         "basn4a08.png",
                                         "basn6a08.png",  // every colour type
                                         "basi0g08.png",  // interlaced
                                         "oi4n2c16.png"), // image data over four IDAT chunks
                         [](const auto& info) {
                             return test::CaseName(info.param.substr(0, info.param.size() - 4));
                         });

// A palette image of 103 bytes, each of its bytes inverted in turn (XOR 0xFF). Every record is
// short, so an inverted length byte always makes the record negative or longer than what is
// left of the file. An inverted middle byte of the width or height declares a valid, larger
// image that decodes with a zero tail; the image is 1-bit and 5 x 3, so the largest of them
// (16.7 million rows of 4 bytes) stays at 64 MiB and well under a second.
TEST(MalformedSweep, OneInvertedByteAtEveryOffset) {
    const Bytes stream = test::Deflate(test::Scanlines({{0xA8}, {0x50}, {0xF8}}), 9);
    const Bytes good = PngWriter()
                           .Ihdr(5, 3, 1, 3)
                           .Chunk("PLTE", {10, 20, 30, 200, 210, 220})
                           .Chunk("tEXt", {'a', 0, 'b', 'c'})
                           .Idat(stream)
                           .Iend()
                           .bytes();
    const std::vector<Record> records = Records(good);
    ASSERT_EQ(records.size(), 5u);
    ASSERT_LT(good.size(), 255u - 13u);
    const LoadOutcome original = test::LoadBytes(good);
    ASSERT_EQ(original.result, pngeSucceeded);
    const std::vector<std::string> all =
        Plus(EventsThrough(records, records.size()),
             {"progress 1", "progress 2", "progress 3", "progress 4"});
    ASSERT_EQ(original.events, all);

    for (std::size_t at = 0; at < good.size(); ++at) {
        SCOPED_TRACE("offset " + std::to_string(at));
        Bytes bad = good;
        bad[at] ^= 0xFF;
        cPNG png;
        test::EventRecorder recorder;
        const LoadOutcome outcome = test::LoadBytes(png, bad, recorder);

        if (at < 8) { // the signature
            EXPECT_EQ(outcome.result, pngeInvalidFile);
            EXPECT_TRUE(outcome.events.empty());
            continue;
        }
        std::size_t r = 0;
        while (records[r].end <= at) {
            ++r;
        }
        const Record& record = records[r];
        const std::size_t offset = at - record.begin;
        const auto refusedHere = [&] {
            EXPECT_EQ(outcome.result, pngeInvalidFile);
            EXPECT_EQ(outcome.events, EventsThrough(records, r));
        };
        if (offset < 8) { // length (negative or past the end) or type (no longer letters)
            refusedHere();
        } else if (offset >= 8 + record.length) { // the CRC, never compared
            EXPECT_EQ(outcome.result, pngeSucceeded);
            EXPECT_EQ(outcome.events, all);
        } else if (record.type == "IHDR") {
            const std::size_t field = offset - 8;
            if (field == 0 || field == 4 || field >= 8) {
                // A width or height of 2^31 or more, or a depth, colour type, compression,
                // filter or interlace byte outside what the header allows.
                EXPECT_EQ(outcome.result, pngeInvalidFile);
                EXPECT_EQ(outcome.events, (std::vector<std::string>{"progress 0"}));
            } else {
                // A larger width or height: the stream now gives fewer bytes than the rows
                // need, which decodes with a zero tail.
                const int shift = 8 * (3 - static_cast<int>(field % 4));
                const std::int32_t width = field < 4 ? 5 ^ (0xFF << shift) : 5;
                const std::int32_t height = field < 4 ? 3 : 3 ^ (0xFF << shift);
                EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
                EXPECT_EQ(outcome.events, all);
                EXPECT_EQ(png.Bitmap().Header.biWidth, width);
                EXPECT_EQ(png.Bitmap().Header.biHeight, height);
            }
        } else if (record.type == "IDAT") {
            // Damaged header, body or check value: the image data does not inflate.
            EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
            EXPECT_EQ(outcome.events,
                      Plus(EventsThrough(records, records.size()), {"progress 1", "progress 2"}));
        } else { // palette colours or text: still a good file
            EXPECT_EQ(outcome.result, pngeSucceeded);
            EXPECT_EQ(outcome.events, all);
            EXPECT_EQ(png.Bitmap().Header.biWidth, 5);
        }
    }
}

// The suite's broken files loaded after a good file: a file refused by the rules leaves the
// object as the good load left it; image data that cannot be decoded replaces the chunks and
// the header and keeps the bitmap; a wrong CRC goes unnoticed.
enum class Gets { Refused, NotDecoded, Loaded };

std::vector<std::pair<std::string, Gets>> SuiteXFiles() {
    return {
        {"xc1n0g08", Gets::Refused}, {"xc9n2c08", Gets::Refused},    {"xcrn0g04", Gets::Refused},
        {"xcsn0g01", Gets::Loaded},  {"xd0n2c08", Gets::Refused},    {"xd3n2c08", Gets::Refused},
        {"xd9n2c08", Gets::Refused}, {"xdtn0g01", Gets::NotDecoded}, {"xhdn0g08", Gets::Loaded},
        {"xlfn0g04", Gets::Refused}, {"xs1n0g01", Gets::Refused},    {"xs2n0g01", Gets::Refused},
        {"xs4n0g01", Gets::Refused}, {"xs7n0g01", Gets::Refused},
    };
}

void PrintTo(const std::pair<std::string, Gets>& c, std::ostream* os) {
    *os << c.first;
}

class SuiteXFile : public testing::TestWithParam<std::pair<std::string, Gets>> {};

TEST(MalformedSweep, EverySuiteXFileHasARow) {
    const auto cases = SuiteXFiles();
    std::size_t suiteXFiles = 0;
    for (const auto& path : test::SuiteFiles()) {
        suiteXFiles += path.filename().string()[0] == 'x' ? 1 : 0;
    }
    EXPECT_EQ(suiteXFiles, cases.size()) << "every x-file of the suite has a row here";
}

TEST_P(SuiteXFile, AfterAGoodLoad) {
    const auto& [name, gets] = GetParam();
    const std::string good = (test::SuiteDir() / "basn6a08.png").string();
    cPNG png;
    test::EventRecorder recorder;
    ASSERT_EQ(test::LoadPath(png, good, recorder).result, pngeSucceeded);
    const Shown before(png);
    const std::string path = (test::SuiteDir() / (name + ".png")).string();
    const LoadOutcome outcome = test::LoadPath(png, path, recorder);
    switch (gets) {
    case Gets::Refused:
        EXPECT_EQ(outcome.result, pngeInvalidFile);
        before.ExpectUnchanged(png);
        break;
    case Gets::NotDecoded:
        ASSERT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
        EXPECT_NE(outcome.errorMessage.find(name), std::string::npos);
        EXPECT_EQ(png.Width(), 32);
        EXPECT_EQ(png.BitDepth(), 1);
        EXPECT_NE(&png.Chunks(), before.chunks);
        before.ExpectSameBitmapIn(png);
        EXPECT_EQ(outcome.events.back(), "progress 2");
        break;
    case Gets::Loaded:
        EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
        EXPECT_EQ(png.Bitmap().Header.biWidth, 32);
        EXPECT_EQ(outcome.events.back(), "progress 4");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(MalformedSweep, SuiteXFile, testing::ValuesIn(SuiteXFiles()),
                         [](const auto& info) { return test::CaseName(info.param.first); });

// A length field at each boundary, as the length of an ancillary chunk, of IHDR, of the only
// IDAT and of IEND. The file holds as many data bytes as the field states when that is 0 or 1;
// the larger ones run past the end (refused before anything is allocated) or are negative.
TEST(MalformedSweep, LengthFieldsAtTheirBoundaries) {
    enum class Gets { Loads, Refused, NoImageData };
    struct Case {
        std::uint32_t field;
        const char* where;
        Gets gets;
        std::size_t announced; ///< ChunkFound events before the load ends
    };
    const Case cases[] = {
        {0, "tEXt", Gets::Loads, 4},
        {1, "tEXt", Gets::Loads, 4},
        {0x7FFFFFFF, "tEXt", Gets::Refused, 1},
        {0x80000000, "tEXt", Gets::Refused, 1},
        {0xFFFFFFFF, "tEXt", Gets::Refused, 1},
        {0, "IHDR", Gets::Refused, 0},
        {1, "IHDR", Gets::Refused, 0},
        {0x7FFFFFFF, "IHDR", Gets::Refused, 0},
        {0x80000000, "IHDR", Gets::Refused, 0},
        {0xFFFFFFFF, "IHDR", Gets::Refused, 0},
        {0, "IDAT", Gets::NoImageData, 4},
        {1, "IDAT", Gets::NoImageData, 4},
        {0x7FFFFFFF, "IDAT", Gets::Refused, 2},
        {0x80000000, "IDAT", Gets::Refused, 2},
        {0xFFFFFFFF, "IDAT", Gets::Refused, 2},
        {0, "IEND", Gets::Loads, 4},
        {1, "IEND", Gets::Loads, 4},
        {0x7FFFFFFF, "IEND", Gets::Refused, 3},
        {0x80000000, "IEND", Gets::Refused, 3},
        {0xFFFFFFFF, "IEND", Gets::Refused, 3},
    };
    const Bytes stream = test::Deflate(test::Scanlines({{7, 8}, {9, 10}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " with length field " + std::to_string(c.field));
        const std::string where = c.where;
        const Bytes data = c.field <= 1 ? Bytes(c.field, 0x78) : Bytes{};
        PngWriter png;
        if (where == "IHDR") {
            png.Chunk("IHDR", data, c.field);
        } else {
            png.Ihdr(2, 2, 8, 0);
        }
        png.Chunk("tEXt", where == "tEXt" ? data : Bytes{'k', 0, 'v'},
                  where == "tEXt" ? std::optional<std::uint32_t>(c.field) : std::nullopt);
        if (where == "IDAT") {
            png.Chunk("IDAT", data, c.field);
        } else {
            png.Idat(stream);
        }
        if (where == "IEND") {
            png.Chunk("IEND", data, c.field);
        } else {
            png.Iend();
        }
        const LoadOutcome outcome = test::LoadBytes(png.bytes());
        std::size_t chunks = 0;
        for (const std::string& event : outcome.events) {
            chunks += event.rfind("chunk ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(chunks, c.announced);
        switch (c.gets) {
        case Gets::Loads:
            EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
            break;
        case Gets::Refused:
            EXPECT_EQ(outcome.result, pngeInvalidFile) << outcome.errorMessage;
            break;
        case Gets::NoImageData:
            EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
            EXPECT_EQ(outcome.events.back(), "progress 2");
            break;
        }
    }
}

// Valid headers whose buffers would leave the signed 32-bit range: the load hands over and then
// ends with the decoding error status, before any buffer is sized (what it allocates is measured
// in tests/alloc); interlaced, the same headers load, undecoded.
TEST(MalformedSweep, HeadersAtThe32BitSizeLimits) {
    struct Case {
        std::uint32_t width, height;
        std::uint8_t depth, colorType;
        bool transparentPalette = false;
    };
    const Case cases[] = {
        {0x7FFFFFFF, 1, 8, 0}, // the scanline alone is 2^31 bytes
        {1, 0x7FFFFFFF, 8, 0}, // 2-byte scanlines, 2^31 - 1 of them
        {0x7FFFFFFF, 0x7FFFFFFF, 16, 6},
        {0x02000000, 1, 16, 6}, // 2^25 pixels of 64 bits: the row's bits reach 2^31
        {65536, 32768, 8, 0},   // 65,537 x 32,768 bytes of scanlines: just past 2^31
        {0x7FFFFFFF, 1, 1, 0},  // packed tight, but the row's bits leave the range
        // The scanlines fit; the finished bitmap does not: 2-bit samples widened to a byte
        // each, and 1-bit indices expanded to 32-bit pixels by a tRNS chunk.
        {65536, 32768, 2, 0},
        {65536, 16384, 1, 3, true},
    };
    for (const Case& c : cases) {
        for (const std::uint8_t interlace : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " depth " +
                         std::to_string(c.depth) + " colour type " + std::to_string(c.colorType) +
                         (interlace ? " interlaced" : ""));
            PngWriter writer;
            writer.Ihdr(c.width, c.height, c.depth, c.colorType, interlace);
            if (c.transparentPalette) {
                writer.Chunk("PLTE", Bytes(6, 0x40)).Chunk("tRNS", {0});
            }
            const Bytes file = writer.Idat(test::Deflate(Bytes(64, 0))).Iend().bytes();
            cPNG png;
            test::EventRecorder recorder;
            const LoadOutcome outcome = test::LoadBytes(png, file, recorder);
            EXPECT_EQ(png.Width(), static_cast<std::int32_t>(c.width));
            EXPECT_EQ(png.Height(), static_cast<std::int32_t>(c.height));
            EXPECT_TRUE(png.Bitmap().Bits.empty());
            if (interlace) {
                EXPECT_EQ(outcome.result, pngeSucceeded);
                EXPECT_TRUE(png.Interlaced());
            } else {
                ASSERT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
                EXPECT_NE(outcome.errorMessage.find("too large"), std::string::npos)
                    << outcome.errorMessage;
                EXPECT_EQ(outcome.events.back(), "progress 1"); // refused before inflating
            }
        }
    }
}

// A zlib stream damaged in its 2-byte header, its deflate body or its Adler-32 trailer: the load
// hands over, raises (4, 2) and ends with the decoding error status, keeping the bitmap the
// object had. Bytes after a complete stream are ignored.
TEST(MalformedSweep, ZlibStreamsDamagedAtHeaderBodyAndTrailer) {
    std::vector<Bytes> rows(6, Bytes(18));
    for (std::size_t y = 0; y < 6; ++y) {
        for (std::size_t x = 0; x < 18; ++x) {
            rows[y][x] = static_cast<std::uint8_t>(x * 13 + y * 7);
        }
    }
    const Bytes good = test::Deflate(test::CycledScanlines(rows, 3), 9); // 6 x 6 RGB
    ASSERT_GT(good.size(), 12u);
    const std::size_t body = 2 + (good.size() - 6) / 2;
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes s = good;
        s[at] = value;
        return s;
    };
    // A stream header with the check bits that make (CMF x 256 + FLG) a multiple of 31.
    auto header = [&](std::uint8_t cmf, std::uint8_t flagBits) {
        Bytes s = good;
        s[0] = cmf;
        const auto base = static_cast<std::uint8_t>(flagBits & 0xE0);
        s[1] = static_cast<std::uint8_t>(base + (31 - (cmf * 256 + base) % 31) % 31);
        return s;
    };
    auto flipped = [&](std::size_t at) { return changed(at, good[at] ^ 0x5A); };
    auto cut = [&](std::size_t drop) {
        return Bytes(good.begin(), good.end() - static_cast<std::ptrdiff_t>(drop));
    };
    Bytes longer = good;
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    Bytes twice = good;
    twice.insert(twice.end(), good.begin(), good.end());

    const std::vector<std::tuple<std::string, Bytes, bool>> cases = {
        {"method 7 in the header", header(0x77, good[1]), false},
        {"header check bits wrong", changed(1, static_cast<std::uint8_t>(good[1] ^ 1)), false},
        {"preset dictionary asked for", header(good[0], static_cast<std::uint8_t>(good[1] | 0x20)),
         false},
        {"window size over 32K", header(0x88, good[1]), false},
        {"body byte changed", flipped(body), false},
        {"first body byte changed", flipped(2), false},
        {"body cut in the middle", Bytes(good.begin(), good.begin() + body), false},
        {"trailer byte changed", flipped(good.size() - 2), false},
        {"trailer missing", cut(4), false},
        {"trailer short by one byte", cut(1), false},
        {"header only", Bytes(good.begin(), good.begin() + 2), false},
        {"bytes after the stream", longer, true},
        {"a second stream after the first", twice, true},
    };
    for (const auto& [what, stream, loads] : cases) {
        SCOPED_TRACE(what);
        for (const bool split : {false, true}) {
            SCOPED_TRACE(split ? "split over IDAT chunks" : "in one IDAT chunk");
            cPNG png;
            test::EventRecorder recorder;
            const Bytes previous = PngWriter()
                                       .Ihdr(1, 1, 8, 0)
                                       .Idat(test::Deflate(test::Scanlines({{77}})))
                                       .Iend()
                                       .bytes();
            ASSERT_EQ(test::LoadBytes(png, previous, recorder).result, pngeSucceeded);
            const Shown before(png);
            std::vector<std::size_t> splits;
            if (split && stream.size() > 3) { // across the header, and inside the trailer
                splits = {1, stream.size() - 2};
            }
            const LoadOutcome outcome = test::LoadBytes(
                png, PngWriter().Ihdr(6, 6, 8, 2).Idat(stream, splits).Iend().bytes(), recorder);
            if (loads) {
                EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
                EXPECT_EQ(png.Bitmap().Header.biWidth, 6);
                continue;
            }
            EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
            EXPECT_EQ(outcome.events.back(), "progress 2");
            EXPECT_EQ(png.Width(), 6);
            before.ExpectSameBitmapIn(png);
        }
    }
}

} // namespace
} // namespace orvane
