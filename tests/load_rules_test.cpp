// The load sequence's rules: each by a tiny file that breaks only it, beside its neighbour that
// passes, with the chunks announced before the verdict.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/load_fixture.h"

namespace orvane {
namespace {

using test::Deflate;
using test::PngWriter;
using test::ZeroImageStream;

// Loads and Invalid are results the load returns. ImageDataError is a file that passes the rules
// but fails in decoding, which gives an error and no result.
enum class Expect { Loads, Invalid, ImageDataError };

struct RuleCase {
    std::string name; ///< unique: it names the test
    Bytes file;
    Expect expect;
    // A record is checked before it is announced, so the refused one is missing here: for a second
    // PLTE the list ends with the first. Only a palette image without PLTE is refused with IEND
    // already listed.
    std::vector<std::string> announced; ///< the types ChunkFound reported, in order
};

Bytes Data(std::size_t n, std::uint8_t value = 0) {
    return Bytes(n, value);
}

// A palette image of the given depth with `entries` PLTE entries and optional extra chunks
// (type, length) placed after PLTE and before IDAT.
PngWriter Palette(std::uint8_t depth, std::size_t plteBytes) {
    // `plteBytes` counts bytes, three to an entry, so 768 means 256 entries. The writer comes back
    // without IDAT and IEND, which lets a case add chunks before it calls Finish.
    PngWriter w;
    w.Ihdr(2, 2, depth, 3).Chunk("PLTE", Data(plteBytes, 7));
    return w;
}

// Depth and colour type must repeat those of the writer's IHDR, as the image data is built from
// them; a mismatch could make a file fail in decoding and not by its rule.
Bytes Finish(PngWriter w, std::uint8_t depth, std::uint8_t colorType) {
    return w.Idat(ZeroImageStream(2, 2, depth, colorType)).Iend().bytes();
}

std::vector<RuleCase> Cases() {
    // Image data for the 2 x 2 grey images at depth 8; some cases below cut it into several IDAT
    // chunks.
    const Bytes z8 = ZeroImageStream(2, 2, 8, 0);
    std::vector<RuleCase> c;
    // The smallest file that loads, and files without IHDR.
    c.push_back({"signature and IEND", PngWriter().Iend().bytes(), Expect::Loads, {"IEND"}});
    // {1, 2, 3} is not a zlib stream, yet the file loads: without an IHDR there is no image to
    // decode.
    c.push_back({"no IHDR, IDAT and ancillary chunks",
                 PngWriter().Idat({1, 2, 3}).Chunk("tEXt", {65}).Iend().bytes(),
                 Expect::Loads,
                 {"IDAT", "tEXt", "IEND"}});
    // Without an IHDR the colour type reads 0, which is grey, and a grey image may not have a
    // PLTE.
    c.push_back({"no IHDR with PLTE",
                 PngWriter().Chunk("PLTE", Data(3)).Iend().bytes(),
                 Expect::Invalid,
                 {}});
    // IHDR.
    c.push_back({"IHDR second",
                 PngWriter().Chunk("tEXt", {65}).Ihdr(1, 1, 8, 0).Iend().bytes(),
                 Expect::Invalid,
                 {"tEXt"}});
    // One byte on each side of the required 13: resize drops the last header byte for 12 and
    // appends a zero for 14.
    for (const std::size_t length : {12u, 14u}) {
        Bytes data = test::IhdrData(1, 1, 8, 0);
        data.resize(length);
        c.push_back({"IHDR of " + std::to_string(length) + " bytes",
                     PngWriter().Chunk("IHDR", data).Iend().bytes(),
                     Expect::Invalid,
                     {}});
    }
    // IhdrData takes interlace before compression and filter, which is not their order in the
    // record: the fifth argument is the interlace method, the sixth compression, the seventh
    // filter. Sizes are read as signed 32-bit numbers, so 0xFFFFFFFF becomes -1 and 0x80000000
    // becomes -2147483648, and both are refused like 0.
    const std::vector<std::pair<std::string, Bytes>> badHeaders = {
        {"width 0", test::IhdrData(0, 1, 8, 0)},
        {"height 0", test::IhdrData(1, 0, 8, 0)},
        {"width 2^32 - 1", test::IhdrData(0xFFFFFFFF, 1, 8, 0)},
        {"height 2^31", test::IhdrData(1, 0x80000000u, 8, 0)},
        {"colour type 1", test::IhdrData(1, 1, 8, 1)},
        {"colour type 5", test::IhdrData(1, 1, 8, 5)},
        {"colour type 7", test::IhdrData(1, 1, 8, 7)},
        {"depth 16 in a palette image", test::IhdrData(1, 1, 16, 3)},
        {"depth 4 in RGB", test::IhdrData(1, 1, 4, 2)},
        {"depth 0", test::IhdrData(1, 1, 0, 0)},
        {"depth 3", test::IhdrData(1, 1, 3, 0)},
        {"interlace method 2", test::IhdrData(1, 1, 8, 0, 2)},
        {"compression method 1", test::IhdrData(1, 1, 8, 0, 0, 1)},
        {"filter method 1", test::IhdrData(1, 1, 8, 0, 0, 0, 1)},
    };
    for (const auto& [field, header] : badHeaders) {
        // Nothing is announced, because the header's values are checked before the listener hears
        // of IHDR.
        c.push_back({"IHDR with " + field,
                     PngWriter().Chunk("IHDR", header).Iend().bytes(),
                     Expect::Invalid,
                     {}});
    }
    // 0x7FFFFFFF is 2^31 - 1, the largest size that stays positive, next to the refused 2^31
    // above. Interlacing keeps the load from decoding, so neither the huge size nor the absent
    // IDAT matters.
    c.push_back(
        {"largest IHDR dimensions, interlaced",
         PngWriter().Chunk("IHDR", test::IhdrData(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 1)).Iend().bytes(),
         Expect::Loads,
         {"IHDR", "IEND"}});
    // IEND and the end of the file.
    c.push_back({"a byte after IEND",
                 PngWriter().Ihdr(2, 2, 8, 0).Idat(z8).Iend().Raw({0}).bytes(),
                 Expect::Invalid,
                 {"IHDR", "IDAT"}});
    // Whatever follows IEND is refused, even a well-formed record, and that is found before IEND
    // is announced.
    c.push_back({"a record after IEND",
                 PngWriter().Iend().Chunk("tEXt", {1}).bytes(),
                 Expect::Invalid,
                 {}});
    // IEND may carry data: the rule is that its record ends the file, not that its length is 0.
    c.push_back({"IEND with data ending the file",
                 PngWriter().Chunk("IEND", {1, 2, 3, 4}).bytes(),
                 Expect::Loads,
                 {"IEND"}});
    // Past the last record zero bytes are read, and a type of four zeros is not four letters, so
    // the file is refused there.
    c.push_back({"file ends before IEND",
                 PngWriter().Ihdr(2, 2, 8, 0).Idat(z8).bytes(),
                 Expect::Invalid,
                 {"IHDR", "IDAT"}});
    c.push_back({"IEND cut short",
                 [] {
                     // Dropping one byte of the CRC leaves 19 bytes, while the IEND record that
                     // starts at 8 needs to reach 20.
                     Bytes b = PngWriter().Iend().bytes();
                     b.pop_back();
                     return b;
                 }(),
                 Expect::Invalid,
                 {}});
    // Type codes and lengths.
    c.push_back({"third letter lower case",
                 PngWriter().Chunk("tExt", {1}).Iend().bytes(),
                 Expect::Invalid,
                 {}});
    c.push_back({"a digit in the type",
                 PngWriter().Chunk("tEX1", {1}).Iend().bytes(),
                 Expect::Invalid,
                 {}});
    // The third argument overrides the length field; 0xFFFFFFFF reads as -1 although the chunk has
    // no data.
    c.push_back({"negative length",
                 PngWriter().Chunk("tEXt", {}, 0xFFFFFFFF).Iend().bytes(),
                 Expect::Invalid,
                 {}});
    c.push_back({"unknown critical chunk",
                 PngWriter().Chunk("XYZW", {1}).Iend().bytes(),
                 Expect::Invalid,
                 {}});
    // A lower-case first letter marks a chunk as ancillary, so an unknown type is passed on. The Z
    // stays upper case because a lower-case third letter is refused by itself.
    c.push_back({"unknown ancillary chunk",
                 PngWriter().Chunk("xyZw", {1}).Iend().bytes(),
                 Expect::Loads,
                 {"xyZw", "IEND"}});
    // Types are compared with their case, so this is not an IDAT, and its upper-case first letter
    // makes it critical.
    c.push_back({"IDAt is critical and unknown",
                 PngWriter().Chunk("IDAt", {1}).Iend().bytes(),
                 Expect::Invalid,
                 {}});
    // PLTE.
    c.push_back({"PLTE of 256 entries at depth 8",
                 Finish(Palette(8, 768), 8, 3),
                 Expect::Loads,
                 {"IHDR", "PLTE", "IDAT", "IEND"}});
    // 771 bytes are 257 entries, one more than the 2^8 that depth 8 can index.
    c.push_back({"PLTE of 257 entries at depth 8",
                 Finish(Palette(8, 771), 8, 3),
                 Expect::Invalid,
                 {"IHDR"}});
    c.push_back({"PLTE of 2 entries at depth 1",
                 Finish(Palette(1, 6), 1, 3),
                 Expect::Loads,
                 {"IHDR", "PLTE", "IDAT", "IEND"}});
    // Nine bytes are 3 entries, but depth 1 can index only 2.
    c.push_back(
        {"PLTE of 3 entries at depth 1", Finish(Palette(1, 9), 1, 3), Expect::Invalid, {"IHDR"}});
    // 2 and 4 are not multiples of three. 0 is one, so an empty PLTE needs refusing in its own
    // right.
    for (const std::size_t length : {0u, 2u, 4u}) {
        c.push_back({"PLTE of " + std::to_string(length) + " bytes",
                     Finish(Palette(8, length), 8, 3),
                     Expect::Invalid,
                     {"IHDR"}});
    }
    c.push_back({"second PLTE",
                 Finish(Palette(8, 6).Chunk("PLTE", Data(6)), 8, 3),
                 Expect::Invalid,
                 {"IHDR", "PLTE"}});
    // An RGB image, where a PLTE before IDAT is accepted, so that only its place is wrong here.
    c.push_back({"PLTE after IDAT",
                 PngWriter()
                     .Ihdr(2, 2, 8, 2)
                     .Idat(ZeroImageStream(2, 2, 8, 2))
                     .Chunk("PLTE", Data(6))
                     .Iend()
                     .bytes(),
                 Expect::Invalid,
                 {"IHDR", "IDAT"}});
    for (const std::uint8_t colorType : {0, 4}) {
        c.push_back(
            {colorType == 0 ? "PLTE in a grey image" : "PLTE in a grey image with alpha",
             Finish(PngWriter().Ihdr(2, 2, 8, colorType).Chunk("PLTE", Data(6)), 8, colorType),
             Expect::Invalid,
             {"IHDR"}});
    }
    // 65536 entries are 196608 bytes: the limit of 256 belongs to depth 8 and does not hold at
    // depth 16.
    c.push_back({"PLTE of 65536 entries in 16-bit RGB",
                 Finish(PngWriter().Ihdr(2, 2, 16, 2).Chunk("PLTE", Data(3 * 65536)), 16, 2),
                 Expect::Loads,
                 {"IHDR", "PLTE", "IDAT", "IEND"}});
    // The missing PLTE is known only once the records are read, so all three chunks are announced
    // and the refusal comes just before the hand-over.
    c.push_back({"palette image without PLTE",
                 Finish(PngWriter().Ihdr(2, 2, 8, 3), 8, 3),
                 Expect::Invalid,
                 {"IHDR", "IDAT", "IEND"}});
    // tRNS.
    c.push_back(
        {"tRNS before PLTE in a palette image",
         Finish(PngWriter().Ihdr(2, 2, 8, 3).Chunk("tRNS", {0}).Chunk("PLTE", Data(6)), 8, 3),
         Expect::Invalid,
         {"IHDR"}});
    // Six bytes of PLTE make 2 entries; the tRNS has one byte for each entry, so 3 are too many.
    // The next case has exactly 2 and loads.
    c.push_back({"tRNS longer than the palette",
                 Finish(Palette(8, 6).Chunk("tRNS", {0, 0, 0}), 8, 3),
                 Expect::Invalid,
                 {"IHDR", "PLTE"}});
    c.push_back({"tRNS as long as the palette",
                 Finish(Palette(8, 6).Chunk("tRNS", {0, 0}), 8, 3),
                 Expect::Loads,
                 {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}});
    // Outside palette images the length of tRNS is not a reason to refuse. RGB calls for 6 bytes,
    // but 0 and 3 load as well.
    for (const std::size_t length : {0u, 3u, 6u}) {
        c.push_back({"tRNS of " + std::to_string(length) + " bytes in RGB",
                     Finish(PngWriter().Ihdr(2, 2, 8, 2).Chunk("tRNS", Data(length)), 8, 2),
                     Expect::Loads,
                     {"IHDR", "tRNS", "IDAT", "IEND"}});
    }
    for (const std::uint8_t colorType : {4, 6}) {
        c.push_back(
            {colorType == 4 ? "tRNS in a grey image with alpha" : "tRNS in an RGBA image",
             Finish(PngWriter().Ihdr(2, 2, 8, colorType).Chunk("tRNS", Data(2)), 8, colorType),
             Expect::Invalid,
             {"IHDR"}});
    }
    c.push_back({"tRNS after IDAT",
                 PngWriter().Ihdr(2, 2, 8, 0).Idat(z8).Chunk("tRNS", Data(2)).Iend().bytes(),
                 Expect::Invalid,
                 {"IHDR", "IDAT"}});
    // Unlike PLTE, tRNS may come twice, and both are announced.
    c.push_back(
        {"two tRNS in a grey image",
         Finish(PngWriter().Ihdr(2, 2, 8, 0).Chunk("tRNS", Data(2)).Chunk("tRNS", Data(2)), 8, 0),
         Expect::Loads,
         {"IHDR", "tRNS", "tRNS", "IDAT", "IEND"}});
    // bKGD.
    c.push_back({"bKGD after IDAT",
                 PngWriter().Ihdr(2, 2, 8, 0).Idat(z8).Chunk("bKGD", Data(2)).Iend().bytes(),
                 Expect::Invalid,
                 {"IHDR", "IDAT"}});
    c.push_back(
        {"bKGD before PLTE in a palette image",
         Finish(PngWriter().Ihdr(2, 2, 8, 3).Chunk("bKGD", {0}).Chunk("PLTE", Data(6)), 8, 3),
         Expect::Invalid,
         {"IHDR"}});
    c.push_back({"bKGD after PLTE in a palette image",
                 Finish(Palette(8, 6).Chunk("bKGD", {0}), 8, 3),
                 Expect::Loads,
                 {"IHDR", "PLTE", "bKGD", "IDAT", "IEND"}});
    // IDAT runs.
    c.push_back({"IDAT IDAT tEXt IEND",
                 PngWriter().Ihdr(2, 2, 8, 0).Idat(z8, {3}).Chunk("tEXt", {1}).Iend().bytes(),
                 Expect::Loads,
                 {"IHDR", "IDAT", "IDAT", "tEXt", "IEND"}});
    // The two parts join to the complete stream, so the image data is sound and only the tEXt
    // between them breaks the rule.
    c.push_back({"IDAT tEXt IDAT",
                 PngWriter()
                     .Ihdr(2, 2, 8, 0)
                     .Chunk("IDAT", Bytes(z8.begin(), z8.begin() + 3))
                     .Chunk("tEXt", {1})
                     .Chunk("IDAT", Bytes(z8.begin() + 3, z8.end()))
                     .Iend()
                     .bytes(),
                 Expect::Invalid,
                 {"IHDR", "IDAT", "tEXt"}});
    // An unknown ancillary chunk ends the run just as tEXt does, though its type differs from IDAT
    // in one letter's case.
    c.push_back({"iDAT ends an IDAT run",
                 PngWriter()
                     .Ihdr(2, 2, 8, 0)
                     .Chunk("IDAT", Bytes(z8.begin(), z8.begin() + 3))
                     .Chunk("iDAT", {1})
                     .Chunk("IDAT", Bytes(z8.begin() + 3, z8.end()))
                     .Iend()
                     .bytes(),
                 Expect::Invalid,
                 {"IHDR", "IDAT", "iDAT"}});
    c.push_back({"iDAT before the first IDAT",
                 PngWriter().Ihdr(2, 2, 8, 0).Chunk("iDAT", {1}).Idat(z8).Iend().bytes(),
                 Expect::Loads,
                 {"IHDR", "iDAT", "IDAT", "IEND"}});
    // Idat(z8, {2}) writes two chunks, the first of 2 bytes, and an empty one stands on each side:
    // four in all. An empty IDAT still counts as part of the run.
    c.push_back(
        {"zero-length IDAT chunks inside the run",
         PngWriter().Ihdr(2, 2, 8, 0).Chunk("IDAT").Idat(z8, {2}).Chunk("IDAT").Iend().bytes(),
         Expect::Loads,
         {"IHDR", "IDAT", "IDAT", "IDAT", "IDAT", "IEND"}});
    // Image data that passes every rule but does not decode.
    c.push_back({"IHDR and IEND without IDAT",
                 PngWriter().Ihdr(2, 2, 8, 0).Iend().bytes(),
                 Expect::ImageDataError,
                 {"IHDR", "IEND"}});
    // The low four bits of the first byte name the zlib method, which must be 8 and is 1 here, so
    // decoding fails. That happens after the rules have passed, so IEND is announced.
    c.push_back({"IDAT that is not a zlib stream",
                 PngWriter().Ihdr(2, 2, 8, 0).Idat({1, 2, 3, 4}).Iend().bytes(),
                 Expect::ImageDataError,
                 {"IHDR", "IDAT", "IEND"}});
    // The same bytes as in the case before, but the interlace flag means they are never decoded,
    // and the load succeeds.
    c.push_back({"interlaced image is not decoded",
                 PngWriter().Ihdr(2, 2, 8, 0, 1).Idat({1, 2, 3, 4}).Iend().bytes(),
                 Expect::Loads,
                 {"IHDR", "IDAT", "IEND"}});
    return c;
}

// GoogleTest finds this by its argument's namespace and prints the name of a failing case in place
// of its raw bytes.
void PrintTo(const RuleCase& rule, std::ostream* os) {
    *os << rule.name;
}

class LoadRule : public testing::TestWithParam<RuleCase> {};

TEST_P(LoadRule, RefusesOnlyWhatItShould) {
    const RuleCase& rule = GetParam();
    const test::LoadOutcome outcome = test::LoadBytes(rule.file);
    std::vector<std::string> announced;
    for (const std::string& event : outcome.events) {
        // Events read like "chunk IHDR 13". rfind with position 0 tests only the start of the
        // text, and the four characters after the six of "chunk " are the type.
        if (event.rfind("chunk ", 0) == 0) {
            announced.push_back(event.substr(6, 4));
        }
    }
    EXPECT_EQ(announced, rule.announced);
    switch (rule.expect) {
    case Expect::Loads:
        EXPECT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
        break;
    case Expect::Invalid:
        EXPECT_EQ(outcome.result, pngeInvalidFile);
        break;
    case Expect::ImageDataError:
        // A decoding failure leaves the result empty, so the error's kind has to be checked in its
        // place.
        EXPECT_FALSE(outcome.result.has_value());
        EXPECT_EQ(outcome.errorKind, LoadError::Kind::ImageData);
        break;
    }
    // The stages: 0 once the signature is found; 1 after the hand-over; 2 to 4 only while
    // decoding, and the decoding error after 2.
    const bool handed = rule.expect != Expect::Invalid;
    // Holds even for the refused files, as each case here starts with a valid signature.
    EXPECT_EQ(outcome.events.front(), "progress 0");
    EXPECT_EQ(std::count(outcome.events.begin(), outcome.events.end(), "progress 1"),
              handed ? 1 : 0);
    if (rule.expect == Expect::ImageDataError) {
        // Nothing may follow stage 2, so a decoding error must not be trailed by stages 3 or 4.
        EXPECT_EQ(outcome.events.back(), "progress 2");
    }
}

// GoogleTest wants unique names of letters, digits and underscores, so CaseName converts the
// sentence and each case needs a name of its own.
INSTANTIATE_TEST_SUITE_P(EveryRule, LoadRule, testing::ValuesIn(Cases()),
                         [](const auto& info) { return test::CaseName(info.param.name); });

TEST(LoadRules, SmallestFileLoadsAsAnEmptyImage) {
    cPNG png;
    test::EventRecorder recorder;
    const auto outcome = test::LoadBytes(png, PngWriter().Iend().bytes(), recorder);
    EXPECT_EQ(outcome.result, pngeSucceeded);
    // Progress stops at 1: without a header there is nothing to decode, so stages 2 to 4 do not
    // appear.
    EXPECT_EQ(outcome.events,
              (std::vector<std::string>{"progress 0", "chunk IEND 0", "progress 1"}));
    EXPECT_EQ(png.Width(), 0);
    EXPECT_EQ(png.Height(), 0);
    EXPECT_EQ(png.BitDepth(), 0);
    EXPECT_EQ(png.ColorType(), 0);
    EXPECT_FALSE(png.Interlaced());
    ASSERT_EQ(png.Chunks().size(), 1u);
    // A key is the type followed by its ordinal among chunks of that type, counted from 1.
    EXPECT_EQ(png.Chunks().Entries()[0].Key(), "IEND1");
    EXPECT_EQ(png.Bitmap().Header.biSize, 0u);
    EXPECT_TRUE(png.Bitmap().Bits.empty());
}

TEST(LoadRules, KeysOfAStoredLoad) {
    cPNG png;
    test::EventRecorder recorder;
    const Bytes z8 = ZeroImageStream(2, 2, 8, 0);
    // The sizes {1, 2} cut the stream into chunks of 1 byte, 2 bytes and the rest, hence IDAT1 to
    // IDAT3. iDAT has its own count, and the entries keep file order.
    const auto outcome = test::LoadBytes(png,
                                         PngWriter()
                                             .Ihdr(2, 2, 8, 0)
                                             .Chunk("iDAT", {1})
                                             .Idat(z8, {1, 2})
                                             .Chunk("xyZw")
                                             .Iend()
                                             .bytes(),
                                         recorder);
    ASSERT_EQ(outcome.result, pngeSucceeded) << outcome.errorMessage;
    std::vector<std::string> keys;
    for (const auto& entry : png.Chunks().Entries()) {
        keys.push_back(entry.Key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"IHDR1", "iDAT1", "IDAT1", "IDAT2", "IDAT3", "xyZw1",
                                              "IEND1"}));
    EXPECT_TRUE(png.HasHeader());
}

TEST(LoadRules, InterlacedImageKeepsItsHeaderAndNoPixels) {
    cPNG png;
    test::EventRecorder recorder;
    const auto outcome =
        test::LoadBytes(png, PngWriter().Ihdr(3, 5, 16, 6, 1).Idat({1}).Iend().bytes(), recorder);
    EXPECT_EQ(outcome.result, pngeSucceeded);
    EXPECT_EQ(outcome.events,
              (std::vector<std::string>{"progress 0", "chunk IHDR 13", "chunk IDAT 1",
                                        "chunk IEND 0", "progress 1"}));
    EXPECT_TRUE(png.Interlaced());
    EXPECT_EQ(png.Width(), 3);
    EXPECT_EQ(png.Height(), 5);
    EXPECT_EQ(png.BitDepth(), 16);
    EXPECT_EQ(png.ColorType(), pngeRGBAlpha);
    EXPECT_TRUE(png.Bitmap().Bits.empty());
    // The bitmap header stays at zero as well, so the size and depth of such an image must be
    // taken from the PNG getters.
    EXPECT_EQ(png.Bitmap().Header.biBitCount, 0);
}

} // namespace
} // namespace orvane
