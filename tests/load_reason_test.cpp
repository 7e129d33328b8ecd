// Why a load refused its file: for each rule, the stable code, the refused record's ordinal and
// type, and its offset; for every invalid file of the PNG suite; and cleared by a load that
// refuses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "support/load_fixture.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

using test::PngWriter;
using test::ZeroImageStream;

// The PNG signature is eight bytes, so this is the offset of record 1, whatever its type.
constexpr std::int64_t kAfterSignature = 8;
// An IHDR record takes 4 bytes of length, 4 of type, 13 of data and 4 of CRC, 25 in all, so record
// 2 starts at offset 33.
constexpr std::int64_t kAfterIhdr = 8 + 25;

struct ReasonCase {
    const char* code;
    Bytes file;
    // Ordinal of the refused record, counted from 1. It is 0 when no single record is to blame, as
    // with a bad signature or a palette image that never had a PLTE.
    std::int32_t chunk;
    // The type as the reason spells it: empty when `chunk` is 0, and with unprintable bytes as
    // escapes, so four zero bytes become the sixteen characters \x00\x00\x00\x00.
    const char* type;
    // Where the refused record begins, at its length field and not at its type or data. Without a
    // record it is 0 for the signature and the file size for the missing PLTE.
    std::int64_t offset;
    const char* message; ///< a part of the sentence
};

// The content does not matter to the length and order rules; a case picks only the number of
// bytes.
Bytes Data(std::size_t n) {
    return Bytes(n, 7);
}

// IHDR of a 2 x 2 image of the format, then the chunks `middle` adds, image data and IEND.
template <typename Middle>
Bytes Image(std::uint8_t depth, std::uint8_t colorType, Middle middle) {
    // `middle` runs between IHDR and IDAT, so a chunk it adds is record 2 at offset 33. The image
    // data is built from the same depth and colour type as the header and so fits it.
    PngWriter w;
    w.Ihdr(2, 2, depth, colorType);
    middle(w);
    return w.Idat(ZeroImageStream(2, 2, depth, colorType)).Iend().bytes();
}

// Each file breaks one rule, and some codes appear twice to reach the rule by another way, such as
// a PLTE without any IHDR. Ordinals and offsets are worked out by hand from the record sizes, so
// adding or resizing a chunk in a case means changing both.
std::vector<ReasonCase> Cases() {
    const Bytes grey = ZeroImageStream(2, 2, 8, 0);
    const Bytes rgb = ZeroImageStream(2, 2, 8, 2);
    const auto none = [](PngWriter&) {};
    // Start of the record that follows IHDR and a six-byte PLTE: 33 + 12 + 6 = 51. The 12 is the
    // length, type and CRC around the data.
    const std::int64_t afterPlte6 = kAfterIhdr + 12 + 6;
    // Start of the record that follows a single IDAT holding the whole stream. It is taken from
    // the stream's size, so the expected offset stays right if the compressed length changes.
    const std::int64_t afterGreyIdat = kAfterIhdr + 12 + static_cast<std::int64_t>(grey.size());
    const std::int64_t afterRgbIdat = kAfterIhdr + 12 + static_cast<std::int64_t>(rgb.size());
    // Kept apart because the data-after-iend case needs both these bytes and their size: the
    // refusal points at the IEND record, 12 bytes before this end, and not at the byte added
    // behind it.
    const Bytes withIend = PngWriter().Ihdr(2, 2, 8, 0).Idat(grey).Iend().bytes();
    return {
        {"bad-signature", {137, 80, 78, 71, 13, 10, 26, 0}, 0, "", 0, "PNG signature"},
        {"negative-length", PngWriter().Chunk("tEXt", {}, 0xFFFFFFFF).Iend().bytes(), 1, "tEXt",
         kAfterSignature, "negative (-1)"},
        {"chunk-type-not-letters", PngWriter().Ihdr(2, 2, 8, 0).Chunk("IH1R").Iend().bytes(), 2,
         "IH1R", kAfterIhdr, "chunk type 'IH1R' is not four letters"},
        {"chunk-type-not-letters", PngWriter().Ihdr(2, 2, 8, 0).bytes(), 2, "\\x00\\x00\\x00\\x00",
         kAfterIhdr, "is not four letters"}, // the file ends before IEND: zero bytes are read
        {"chunk-type-third-lower-case", PngWriter().Chunk("IHdR", Data(13)).Iend().bytes(), 1,
         "IHdR", kAfterSignature, "lower-case third letter"},
        {"record-past-end", PngWriter().Chunk("tEXt", {}, 100).bytes(), 1, "tEXt", kAfterSignature,
         "record runs past the end of the file"},
        {"ihdr-not-first", PngWriter().Chunk("tEXt", {65}).Ihdr(1, 1, 8, 0).Iend().bytes(), 2,
         "IHDR", kAfterSignature + 13, "IHDR is not the first chunk"},
        {"ihdr-length", PngWriter().Chunk("IHDR", Data(12)).Iend().bytes(), 1, "IHDR",
         kAfterSignature, "IHDR length is 12, not 13"},
        {"ihdr-size", PngWriter().Chunk("IHDR", test::IhdrData(0, 1, 8, 0)).Iend().bytes(), 1,
         "IHDR", kAfterSignature, "image size 0 x 1"},
        {"ihdr-size", PngWriter().Chunk("IHDR", test::IhdrData(1, 0x80000000u, 8, 0)).bytes(), 1,
         "IHDR", kAfterSignature, "1 x -2147483648"},
        {"ihdr-bit-depth", PngWriter().Chunk("IHDR", test::IhdrData(1, 1, 16, 3)).bytes(), 1,
         "IHDR", kAfterSignature, "bit depth 16 is not allowed for colour type 3"},
        {"ihdr-compression", PngWriter().Chunk("IHDR", test::IhdrData(1, 1, 8, 0, 0, 1)).bytes(), 1,
         "IHDR", kAfterSignature, "compression method 1"},
        {"ihdr-filter", PngWriter().Chunk("IHDR", test::IhdrData(1, 1, 8, 0, 0, 0, 1)).bytes(), 1,
         "IHDR", kAfterSignature, "filter method 1"},
        {"ihdr-interlace", PngWriter().Chunk("IHDR", test::IhdrData(1, 1, 8, 0, 2)).bytes(), 1,
         "IHDR", kAfterSignature, "interlace method 2"},
        {"plte-second",
         Image(8, 3, [](PngWriter& w) { w.Chunk("PLTE", Data(6)).Chunk("PLTE", Data(6)); }), 3,
         "PLTE", afterPlte6, "a second PLTE"},
        {"plte-after-idat",
         PngWriter().Ihdr(2, 2, 8, 2).Idat(rgb).Chunk("PLTE", Data(6)).Iend().bytes(), 3, "PLTE",
         afterRgbIdat, "PLTE after IDAT"},
        {"plte-length", Image(8, 3, [](PngWriter& w) { w.Chunk("PLTE", Data(4)); }), 2, "PLTE",
         kAfterIhdr, "PLTE length 4"},
        {"plte-colour-type", Image(8, 0, [](PngWriter& w) { w.Chunk("PLTE", Data(6)); }), 2, "PLTE",
         kAfterIhdr, "colour type 0"},
        {"plte-colour-type", PngWriter().Chunk("PLTE", Data(3)).Iend().bytes(), 1, "PLTE",
         kAfterSignature, "colour type 0"}, // no IHDR: the colour type reads 0
        {"plte-too-many-entries", Image(1, 3, [](PngWriter& w) { w.Chunk("PLTE", Data(9)); }), 2,
         "PLTE", kAfterIhdr, "PLTE holds 3 entries, more than the 2 of bit depth 1"},
        {"trns-before-plte",
         Image(8, 3, [](PngWriter& w) { w.Chunk("tRNS", {0}).Chunk("PLTE", Data(6)); }), 2, "tRNS",
         kAfterIhdr, "tRNS before PLTE"},
        {"trns-too-long",
         Image(8, 3,
               [](PngWriter& w) {
                   w.Chunk("PLTE", Data(6)).Chunk("tRNS", {0, 0, 0});
               }),
         3, "tRNS", afterPlte6, "tRNS holds 3 entries, more than the 2 of PLTE"},
        {"trns-after-idat",
         PngWriter().Ihdr(2, 2, 8, 0).Idat(grey).Chunk("tRNS", {0, 0}).Iend().bytes(), 3, "tRNS",
         afterGreyIdat, "tRNS after IDAT"},
        {"trns-with-alpha", Image(8, 6, [](PngWriter& w) { w.Chunk("tRNS", Data(6)); }), 2, "tRNS",
         kAfterIhdr, "colour type 6"},
        {"bkgd-before-plte",
         Image(8, 3, [](PngWriter& w) { w.Chunk("bKGD", {0}).Chunk("PLTE", Data(6)); }), 2, "bKGD",
         kAfterIhdr, "bKGD before PLTE"},
        {"bkgd-after-idat",
         PngWriter().Ihdr(2, 2, 8, 0).Idat(grey).Chunk("bKGD", {0, 0}).Iend().bytes(), 3, "bKGD",
         afterGreyIdat, "bKGD after IDAT"},
        {"idat-not-consecutive",
         PngWriter().Ihdr(2, 2, 8, 0).Idat(grey).Chunk("tEXt", {65}).Idat(grey).Iend().bytes(), 4,
         "IDAT", afterGreyIdat + 13, "IDAT after another chunk"},
        {"data-after-iend",
         [&withIend] {
             // The added byte goes into a copy, as the expected offset is computed from the size
             // of the untouched file.
             Bytes b = withIend;
             b.push_back(0);
             return b;
         }(),
         3, "IEND", static_cast<std::int64_t>(withIend.size()) - 12, "data after IEND"},
        {"unknown-critical-chunk", Image(8, 0, [](PngWriter& w) { w.Chunk("XYZW", {1}); }), 2,
         "XYZW", kAfterIhdr, "unknown critical chunk 'XYZW'"},
        {"palette-without-plte", Image(8, 3, none), 0, "",
         static_cast<std::int64_t>(Image(8, 3, none).size()), "palette image without PLTE"},
    };
}

TEST(LoadReason, EachRuleSaysWhichRecordFailedItAndWhere) {
    for (const ReasonCase& c : Cases()) {
        // A new object for each case, so a reason left by the case before cannot satisfy the
        // checks.
        cPNG png;
        test::EventRecorder recorder;
        const test::LoadOutcome outcome = test::LoadBytes(png, c.file, recorder);
        // Stops the whole test at the first file that is not refused, since the reason would then
        // have nothing to describe; the checks below let the remaining cases run.
        ASSERT_EQ(outcome.result, pngeInvalidFile) << c.code;
        const LoadReason& reason = png.Reason();
        EXPECT_EQ(reason.code, c.code) << c.message;
        EXPECT_EQ(reason.chunk, c.chunk) << c.code;
        EXPECT_EQ(reason.chunkType, c.type) << c.code;
        EXPECT_EQ(reason.offset, c.offset) << c.code;
        // Only a part of the sentence is compared, so its wording may change around the part that
        // carries the values, such as "length is 12, not 13".
        EXPECT_NE(reason.message.find(c.message), std::string::npos)
            << c.code << ": " << reason.message;

        // The same from memory; then a load that refuses nothing clears it.
        EXPECT_EQ(png.LoadMemory(c.file, "memory"), pngeInvalidFile) << c.code;
        // Reason() is asked again because a second load has run on the object; code and offset
        // must not depend on where the bytes came from.
        EXPECT_EQ(png.Reason().code, c.code);
        EXPECT_EQ(png.Reason().offset, c.offset);
        // A signature and an IEND are enough for a load to succeed, so the old reason has to go
        // even when the file holds no image.
        EXPECT_EQ(png.LoadMemory(PngWriter().Iend().bytes(), "memory"), pngeSucceeded);
        EXPECT_TRUE(png.Reason().empty()) << c.code;
    }
}

TEST(LoadReason, DescribesTheLoadThatEndedLast) {
    // A listener loads a refused file into the same object in the middle of a load that then
    // succeeds: the reason is that of the outer load, which ended last.
    cPNG png;
    test::EventRecorder recorder;
    // Limits the listener to one inner load and shows afterwards that it ran at all.
    bool nested = false;
    recorder.onChunk = [&](std::string&, std::int32_t&, Bytes&, std::int32_t&) {
        if (!nested) {
            nested = true;
            // Three bytes cannot hold the eight-byte signature, so the inner load is refused
            // before it reaches a chunk.
            EXPECT_EQ(png.LoadMemory(Bytes{1, 2, 3}, "inner"), pngeInvalidFile);
            // The inner reason can be read as soon as that load returns, while the outer one is
            // still under way.
            EXPECT_EQ(png.Reason().code, "bad-signature");
        }
    };
    png.Advise(recorder);
    EXPECT_EQ(png.LoadMemory(PngWriter().Iend().bytes(), "outer"), pngeSucceeded);
    // Without this check the test would also pass if the listener were never called, because the
    // outer load alone leaves the reason empty.
    EXPECT_TRUE(nested);
    EXPECT_TRUE(png.Reason().empty()) << png.Reason().code;
}

TEST(LoadReason, EveryInvalidSuiteFile) {
    struct SuiteCase {
        const char* file;
        const char* code;
        std::int32_t chunk;
        std::int64_t offset;
    };
    // Colour type and bit depth are judged as a pair, so xc1 and xc9, which have a colour type PNG
    // does not define, report the same code as the xd files with a bad depth.
    const SuiteCase cases[] = {
        {"xs1n0g01.png", "bad-signature", 0, 0},  {"xs2n0g01.png", "bad-signature", 0, 0},
        {"xs4n0g01.png", "bad-signature", 0, 0},  {"xs7n0g01.png", "bad-signature", 0, 0},
        {"xcrn0g04.png", "bad-signature", 0, 0},  {"xlfn0g04.png", "bad-signature", 0, 0},
        {"xc1n0g08.png", "ihdr-bit-depth", 1, 8}, {"xc9n2c08.png", "ihdr-bit-depth", 1, 8},
        {"xd0n2c08.png", "ihdr-bit-depth", 1, 8}, {"xd3n2c08.png", "ihdr-bit-depth", 1, 8},
        {"xd9n2c08.png", "ihdr-bit-depth", 1, 8},
    };
    std::size_t invalid = 0;
    for (const auto& path : test::SuiteFiles()) {
        cPNG png;
        bool refused = false;
        try {
            // Three endings are possible: success, a refusal, or a thrown LoadError. Only the
            // refusal sets the flag; after a throw it keeps its false and the file is skipped
            // below.
            refused = png.LoadFile(path.string()) == pngeInvalidFile;
        } catch (const LoadError&) {
            EXPECT_TRUE(png.Reason().empty()) << path; // an error status is not a refusal
        }
        if (!refused) {
            continue;
        }
        ++invalid;
        const std::string name = path.filename().string();
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&name](const SuiteCase& s) { return name == s.file; });
        // Catches a refused file that the table does not list. It must be an ASSERT, as the lines
        // below read through the iterator.
        ASSERT_NE(c, std::end(cases)) << name << " is refused: " << png.Reason().code;
        EXPECT_EQ(png.Reason().code, c->code) << name;
        EXPECT_EQ(png.Reason().chunk, c->chunk) << name;
        EXPECT_EQ(png.Reason().chunkType, c->chunk == 0 ? "" : "IHDR") << name;
        EXPECT_EQ(png.Reason().offset, c->offset) << name;
    }
    // The loop finds refused files missing from the table; this count finds the opposite, a listed
    // file that loaded or was not there. An empty suite folder fails here too, with 0 against 11.
    EXPECT_EQ(invalid, std::size(cases));
}

} // namespace
} // namespace orvane
