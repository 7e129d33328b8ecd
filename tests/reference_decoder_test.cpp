// The libpng reference decoder itself, on tiny files whose bitmaps are worked out by hand: the
// other tests trust it, so its layout rules are pinned here.
#include <gtest/gtest.h>

#include "support/png_writer.h"
#include "support/reference_decoder.h"
#include "support/suite_dir.h"

namespace orvane::test {
namespace {

// Builds a whole PNG from raw scanline bytes, already packed as the depth requires. The extra
// chunks go between IHDR and IDAT in the order given, so a caller lists PLTE before tRNS, as PNG
// requires. The interlace value goes into IHDR only; the rows are not rearranged for it.
Bytes File(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
           const std::vector<Bytes>& rows,
           const std::vector<std::pair<std::string, Bytes>>& extra = {},
           std::uint8_t interlace = 0) {
    PngWriter png;
    png.Ihdr(w, h, depth, type, interlace);
    for (const auto& [name, data] : extra) {
        png.Chunk(name, data);
    }
    png.Idat(Deflate(Scanlines(rows))).Iend();
    return png.bytes();
}

TEST(ReferenceDecoder, HandWorkedBitmaps) {
    // The colour count in the header and the palette's size are expected separately because they
    // can differ: the palette image with tRNS becomes 32-bit with a count of 0, yet keeps its one
    // entry.
    struct Case {
        const char* name;
        Bytes file;
        std::uint16_t bitCount;
        std::uint32_t clrUsed;
        std::size_t paletteSize;
        Bytes bits;
    };
    // In the grey2 case 0x1B is 00 01 10 11 and 0xC0 starts with 11, giving 0, 1, 2, 3, 3 and
    // three pad bytes. In the grey1 case 0xA5 is 1010 0101, and keeping its top three bits leaves
    // 0xA0. In the palette1 case 0x40 starts with 01: index 0 takes the PLTE colour with alpha 9,
    // and index 1 lies beyond both chunks.
    const Case cases[] = {
        {"rgb8 1x2: BGR rows bottom-up, padded to 4",
         File(1, 2, 8, 2, {{10, 20, 30}, {40, 50, 60}}),
         24,
         0,
         0,
         {60, 50, 40, 0, 30, 20, 10, 0}},
        {"rgba16 1x1: high bytes, blue first",
         File(1, 1, 16, 6, {{1, 99, 2, 99, 3, 99, 4, 99}}),
         32,
         0,
         0,
         {3, 2, 1, 4}},
        {"grey2 5x1: one byte per pixel",
         File(5, 1, 2, 0, {{0x1B, 0xC0}}),
         8,
         4,
         4,
         {0, 1, 2, 3, 3, 0, 0, 0}},
        {"grey1 3x1: packed, bits beyond the width cleared",
         File(3, 1, 1, 0, {{0xA5}}),
         1,
         2,
         2,
         {0xA0, 0, 0, 0}},
        {"grey16 1x1 with tRNS: high byte, tRNS ignored",
         File(1, 1, 16, 0, {{200, 7}}, {{"tRNS", {0, 200}}}),
         8,
         256,
         256,
         {200, 0, 0, 0}},
        {"grey+alpha 1x1", File(1, 1, 8, 4, {{200, 7}}), 32, 0, 0, {200, 200, 200, 7}},
        {"palette4 3x1 without tRNS: packed indices",
         File(3, 1, 4, 3, {{0x10, 0x20}}, {{"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}}}),
         4,
         3,
         3,
         {0x10, 0x20, 0, 0}},
        {"palette1 2x1 with tRNS: BGRA, index beyond the PLTE is black, beyond tRNS opaque",
         File(2, 1, 1, 3, {{0x40}}, {{"PLTE", {10, 20, 30}}, {"tRNS", {9}}}),
         32,
         0,
         1,
         {30, 20, 10, 9, 0, 0, 0, 255}},
        {"palette8 with empty tRNS: not transparent",
         File(1, 1, 8, 3, {{0}}, {{"PLTE", {10, 20, 30}}, {"tRNS", {}}}),
         8,
         1,
         1,
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReferenceImage ref = ReferenceDecode(c.file);
        EXPECT_TRUE(ref.decodable) << ref.reason;
        const BITMAPINFOHEADER& h = ref.bitmap.Header;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bitCount);
        EXPECT_EQ(h.biClrUsed, c.clrUsed);
        EXPECT_EQ(ref.bitmap.Palette.size(), c.paletteSize);
        EXPECT_EQ(ref.bitmap.Bits, c.bits);
    }
}

// The test PNG writer's filtering, decoded by libpng: every filter type, alone and in turn, at a
// unit of 1 (grey) and 4 (RGBA), gives back the raw rows.
TEST(ScanlinesFilter, LibpngReadsBackTheRawRows) {
    // Neighbouring values jump up and down so that filtered differences wrap: 3 after 200 is
    // stored as 59 by the Sub filter.
    const std::vector<Bytes> grey = {{200, 3, 250, 7, 1}, {9, 255, 0, 128, 64}, {5, 5, 250, 6, 0}};
    std::vector<Bytes> rgba(3, Bytes(12));
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < 12; ++x) {
            // The cast keeps the value modulo 256, so the first row starts 29, 100, 171, 242, 57.
            rgba[y][x] = static_cast<std::uint8_t>(x * 71 + y * 113 + 29);
        }
    }
    const auto decoded = [](std::uint8_t colorType, const Bytes& scanlines) {
        PngWriter png;
        // The sizes must agree with the rows above: 5 grey pixels or 3 RGBA pixels across, and 3
        // rows in both cases.
        png.Ihdr(colorType == 0 ? 5 : 3, 3, 8, colorType).Idat(Deflate(scanlines)).Iend();
        return ReferenceDecode(png.bytes());
    };
    // The raw rows as the reference lays them out: bottom-up, blue first, padded to 4.
    const auto expectedBits = [](const std::vector<Bytes>& rows, bool rgbaRows) {
        Bytes bits;
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            Bytes r = *row;
            // Grey rows skip the swap through the loop's condition. Writing x + 3 < size avoids a
            // subtraction that could wrap on a short row.
            for (std::size_t x = 0; rgbaRows && x + 3 < r.size(); x += 4) {
                std::swap(r[x], r[x + 2]);
            }
            // Five grey bytes grow to 8, while twelve RGBA bytes are already a multiple of 4.
            r.resize((r.size() + 3) / 4 * 4, 0);
            bits.insert(bits.end(), r.begin(), r.end());
        }
        return bits;
    };
    // PNG defines filter types 0 to 4; the 5 is only this loop's mark for rows that change type in
    // turn.
    for (const std::uint8_t type : {0, 1, 2, 3, 4, 5}) {
        const bool cycled = type == 5;
        SCOPED_TRACE(cycled ? std::string("types in turn") : "filter type " + std::to_string(type));
        const ReferenceImage g =
            decoded(0, cycled ? CycledScanlines(grey, 1, 2) : Scanlines(grey, type));
        ASSERT_TRUE(g.decodable) << g.reason;
        EXPECT_EQ(g.bitmap.Bits, expectedBits(grey, false));
        // The unit is the distance in bytes to the same channel of the pixel on the left, so RGBA
        // rows pass 4.
        const ReferenceImage c =
            decoded(6, cycled ? CycledScanlines(rgba, 4, 2) : Scanlines(rgba, type, 4));
        ASSERT_TRUE(c.decodable) << c.reason;
        EXPECT_EQ(c.bitmap.Bits, expectedBits(rgba, true));
    }
}

// A 2-bit grey ramp has four levels 255 / 3 = 85 apart, so entries 1 and 2 are 85 and 170. The
// palette image uses index 0 alone, yet both PLTE entries must be kept, with red, green and blue
// in their own fields.
TEST(ReferenceDecoder, RampsAndPlteColours) {
    const ReferenceImage grey = ReferenceDecode(File(1, 1, 2, 0, {{0}}));
    ASSERT_TRUE(grey.decodable);
    ASSERT_EQ(grey.bitmap.Palette.size(), 4u);
    EXPECT_EQ(grey.bitmap.Palette[1].rgbRed, 85);
    EXPECT_EQ(grey.bitmap.Palette[2].rgbBlue, 170);

    const ReferenceImage pal =
        ReferenceDecode(File(1, 1, 8, 3, {{0}}, {{"PLTE", {10, 20, 30, 40, 50, 60}}}));
    ASSERT_TRUE(pal.decodable);
    ASSERT_EQ(pal.bitmap.Palette.size(), 2u);
    EXPECT_EQ(pal.bitmap.Palette[1].rgbBlue, 60);
    EXPECT_EQ(pal.bitmap.Palette[1].rgbGreen, 50);
    EXPECT_EQ(pal.bitmap.Palette[1].rgbRed, 40);
    EXPECT_EQ(pal.bitmap.Palette[1].rgbReserved, 0);
}

TEST(ReferenceDecoder, NotDecodableCases) {
    EXPECT_FALSE(ReferenceDecode(File(1, 1, 8, 0, {{0}}, {}, 1)).decodable) << "interlaced";
    Bytes damaged = File(1, 1, 8, 0, {{0}});
    // The signature takes 8 bytes, the chunk's length and type 8 more, and the width 4, so the cut
    // falls just before the height.
    damaged.resize(20);
    EXPECT_FALSE(ReferenceDecode(damaged).decodable) << "cut inside IHDR";
    EXPECT_FALSE(ReferenceDecode(Bytes{1, 2, 3}).decodable) << "no signature";

    PngWriter badCrc;
    // The IDAT carries a wrong CRC, yet its one pixel of 77 must still come back.
    badCrc.Ihdr(1, 1, 8, 0).Chunk("IDAT", Deflate(Scanlines({{77}})), std::nullopt, 0).Iend();
    const ReferenceImage ref = ReferenceDecode(badCrc.bytes());
    ASSERT_TRUE(ref.decodable) << "CRCs are ignored: " << ref.reason;
    EXPECT_EQ(ref.bitmap.Bits, (Bytes{77, 0, 0, 0}));
}

TEST(ReferenceDecoder, DecodesTheSuiteBasics) {
    const ReferenceImage ref = ReferenceDecode(SuiteDir() / "basn2c08.png");
    ASSERT_TRUE(ref.decodable) << ref.reason;
    EXPECT_EQ(ref.bitmap.Header.biWidth, 32);
    EXPECT_EQ(ref.bitmap.Header.biBitCount, 24);
    // 32 pixels of 3 bytes make 96, already a multiple of 4, so the 32 rows have no padding.
    EXPECT_EQ(ref.bitmap.Bits.size(), 32u * 96u);
    EXPECT_FALSE(ReferenceDecode(SuiteDir() / "basi0g01.png").decodable);
}

// The texts are compared whole, so a change of wording in BitmapDifference must be made here too.
// Copying a into b again before each change leaves one field different at a time.
TEST(BitmapDifference, NamesTheFirstDifference) {
    PNGBITMAP a;
    a.Header.biBitCount = 8;
    a.Header.biWidth = 1;
    a.Bits = {1, 2, 3, 4};
    PNGBITMAP b = a;
    EXPECT_EQ(BitmapDifference(a, b), "");
    // The row has a single 8-bit pixel, so byte 2 is padding, and a difference there is still
    // reported.
    b.Bits[2] = 9;
    EXPECT_EQ(BitmapDifference(a, b), "Bits, stored row 0 byte 2: expected 3, got 9");
    b = a;
    b.Header.biClrUsed = 2;
    EXPECT_EQ(BitmapDifference(a, b), "biClrUsed: expected 0, got 2");
    b = a;
    b.Palette.resize(1);
    EXPECT_EQ(BitmapDifference(a, b), "palette entries: expected 0, got 1");

    PNGBITMAP packed; // 3 pixels of 1 bit: the low 5 bits of byte 0 lie beyond the width
    packed.Header.biBitCount = 1;
    packed.Header.biWidth = 3;
    packed.Bits = {0xA0, 0, 0, 0};
    PNGBITMAP other = packed;
    // 0xA5 and 0xA0 share the top three bits, 101, so the pixels are equal. 0xC0 starts with 110,
    // which changes the second and third pixels.
    other.Bits[0] = 0xA5;
    EXPECT_EQ(BitmapDifference(packed, other), "");
    other.Bits[0] = 0xC0;
    EXPECT_NE(BitmapDifference(packed, other), "");
}

} // namespace
} // namespace orvane::test
