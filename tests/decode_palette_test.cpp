// Grey ramps, PLTE entries and colour tables, and the expansion of transparent palette images.
#include <gtest/gtest.h>

#include "decode/palette.h"
#include "support/plain_steps.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

// Grey ramps, palette entries and the in-place expansion of index rows to four-byte pixels are
// checked against values recomputed here. Palette bytes pass through ReadPalette as red, green,
// blue, and PaletteToQuads turns them into blue-first quads. For transparency, Entries makes a
// palette whose colours follow from the index, and Expected derives the pixel for an index from
// the same formula, so no lookup is needed. Record states the true data length; tests of other
// lengths overwrite ChkLength afterwards.
PNGCHUNK Record(const std::string& type, const Bytes& data) {
    PNGCHUNK c;
    c.ChkType = type;
    c.ChkLength = static_cast<std::int32_t>(data.size());
    c.ChkData = data;
    return c;
}

TEST(GrayPalette, Ramps) {
    struct Case {
        std::int16_t depth;
        std::size_t entries;
        // The step is 255 / (entries - 1), so that the last entry is full white: 255 / 3 = 85 for
        // 4 entries, 255 / 15 = 17 for 16. Depth 16 shares the 256-entry ramp of depth 8.
        std::uint8_t step;
    };
    for (const Case c :
         {Case{1, 2, 255}, Case{2, 4, 85}, Case{4, 16, 17}, Case{8, 256, 1}, Case{16, 256, 1}}) {
        const std::vector<RGBQUAD> ramp = GrayPalette(c.depth);
        ASSERT_EQ(ramp.size(), c.entries) << c.depth;
        for (std::size_t i = 0; i < ramp.size(); ++i) {
            const auto v = static_cast<std::uint8_t>(i * c.step);
            EXPECT_EQ(ramp[i].rgbBlue, v) << c.depth << " entry " << i;
            EXPECT_EQ(ramp[i].rgbGreen, v) << c.depth << " entry " << i;
            EXPECT_EQ(ramp[i].rgbRed, v) << c.depth << " entry " << i;
            EXPECT_EQ(ramp[i].rgbReserved, 0) << c.depth << " entry " << i;
        }
        EXPECT_EQ(ramp.back().rgbRed, 255) << c.depth;
    }
    EXPECT_EQ(GrayPalette(2)[2].rgbGreen, 170);
    for (const std::int16_t depth : {0, 3, 7, 9, 32, -1}) {
        EXPECT_TRUE(GrayPalette(depth).empty()) << depth;
    }
}

TEST(ReadPalette, EntriesFromTheEffectiveLength) {
    const Bytes nine = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    ChunkStore store;
    store.Add(Record("IHDR", test::IhdrData(1, 1, 8, 3)));
    store.Add(Record("PLTE", nine));
    const std::vector<PNGRGB> entries = ReadPalette(store);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].Red, 70);
    EXPECT_EQ(entries[2].Green, 80);
    EXPECT_EQ(entries[2].Blue, 90);
    const std::vector<RGBQUAD> quads = PaletteToQuads(entries);
    ASSERT_EQ(quads.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        // The channel order is reversed: entry 2 is read from 70, 80, 90 as red, green, blue and
        // stored with 90 as blue first.
        EXPECT_EQ(quads[k].rgbBlue, nine[3 * k + 2]);
        EXPECT_EQ(quads[k].rgbGreen, nine[3 * k + 1]);
        EXPECT_EQ(quads[k].rgbRed, nine[3 * k]);
        EXPECT_EQ(quads[k].rgbReserved, 0);
    }

    // A ChkLength left by a listener: more than the data, less, not a multiple of 3, negative.
    struct Case {
        std::int32_t length;
        std::size_t entries;
    };
    // The length is first limited to the 9 bytes held, then divided by 3 with the remainder
    // dropped: 900 gives 9 / 3 = 3 entries, 7 gives 2, and 2 gives none. Negative lengths count as
    // zero.
    for (const Case c : {Case{900, 3}, Case{7, 2}, Case{2, 0}, Case{-3, 0}, Case{INT32_MIN, 0}}) {
        ChunkStore altered;
        altered.Add(Record("IHDR", test::IhdrData(1, 1, 8, 3)));
        PNGCHUNK plte = Record("PLTE", nine);
        plte.ChkLength = c.length;
        altered.Add(plte);
        EXPECT_EQ(ReadPalette(altered).size(), c.entries) << c.length;
    }

    ChunkStore noHeader;
    noHeader.Add(Record("PLTE", nine));
    EXPECT_TRUE(ReadPalette(noHeader).empty());
    ChunkStore noPalette;
    noPalette.Add(Record("IHDR", test::IhdrData(1, 1, 8, 3)));
    EXPECT_TRUE(ReadPalette(noPalette).empty());
}

// Entries k = 0..n-1 with colour (k + 1, k + 2, k + 3) as red, green, blue.
std::vector<PNGRGB> Entries(std::size_t n) {
    // The three channels of an entry differ, so a swapped pair shows up in the comparison.
    std::vector<PNGRGB> e(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto v = static_cast<std::uint8_t>(k);
        e[k] = PNGRGB{static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2),
                      static_cast<std::uint8_t>(v + 3)};
    }
    return e;
}

// The BGRA pixel of index p for Entries(n) and the alphas.
Bytes Expected(std::size_t p, std::size_t n, const Bytes& alphas) {
    // Alpha is looked up separately from colour. With one entry and alphas 10 and 20, index 1 is
    // black with alpha 20, while index 2 is black and opaque.
    const std::uint8_t alpha = p < alphas.size() ? alphas[p] : 255;
    if (p >= n) {
        return {0, 0, 0, alpha};
    }
    const auto v = static_cast<std::uint8_t>(p);
    return {static_cast<std::uint8_t>(v + 3), static_cast<std::uint8_t>(v + 2),
            static_cast<std::uint8_t>(v + 1), alpha};
}

TEST(ApplyTransparency, IndicesBecomeBgraPixels) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::int16_t bits;
        // Rows are padded to a multiple of 4 bytes, so 10 one-bit pixels take 2 bytes of data and
        // 2 of padding.
        Bytes rows;                       // aligned rows, top first
        std::vector<std::size_t> indices; // the index of every pixel, row by row
        std::size_t entries;
        Bytes alphas;
    };
    // Pixels are packed from the high bits down: 0xA5 gives 1, 0, 1, 0, 0, 1, 0, 1 and 0x2F gives
    // 2 then 15. At width 3 the low half of the second byte, 0x10, is spare and must produce no
    // pixel.
    const Case cases[] = {
        {"1-bit, 10 wide, tRNS of one 0: only the 10 leading bits read",
         10,
         1,
         1,
         {0xA5, 0xC0, 0xFF, 0xFF},
         {1, 0, 1, 0, 0, 1, 0, 1, 1, 1},
         2,
         {0}},
        {"4-bit 0x2F: index 2 then 15",
         3,
         2,
         4,
         {0x2F, 0x10, 0, 0, 0x01, 0xE0, 0, 0},
         {2, 15, 1, 0, 1, 14},
         16,
         {1, 2, 3}},
        {"8-bit, tRNS as long as the palette", 3, 1, 8, {0, 1, 2, 0}, {0, 1, 2}, 3, {7, 8, 9}},
        {"8-bit, tRNS shorter than the palette: the rest opaque",
         2,
         2,
         8,
         {0, 3, 0, 0, 2, 1, 0, 0},
         {0, 3, 2, 1},
         4,
         {100, 101}},
        {"indices at or beyond the entries: black, alpha by the tRNS rule",
         4,
         1,
         8,
         {0, 1, 2, 255},
         {0, 1, 2, 255},
         1,
         {10, 20}},
        {"4-bit beyond a 2-entry palette", 2, 1, 4, {0x1F, 0, 0, 0}, {1, 15}, 2, {5}},
    };
    for (const Case& c : cases) {
        // A copy, because the call replaces the index rows with pixels in the same buffer.
        Bytes buffer = c.rows;
        ASSERT_TRUE(ApplyTransparency(c.width, c.height, c.bits, buffer, Record("tRNS", c.alphas),
                                      Entries(c.entries)))
            << c.name;
        Bytes expected;
        for (const std::size_t p : c.indices) {
            const Bytes px = Expected(p, c.entries, c.alphas);
            expected.insert(expected.end(), px.begin(), px.end());
        }
        // The output rows have no padding and the buffer grows: 3 by 2 pixels at 4 bits go from 8
        // bytes to 24.
        ASSERT_EQ(buffer.size(), static_cast<std::size_t>(c.width * c.height * 4)) << c.name;
        EXPECT_EQ(buffer, expected) << c.name;
    }
}

TEST(ApplyTransparency, AlphasComeFromTheEffectiveLength) {
    PNGCHUNK trns = Record("tRNS", {10, 20});
    const std::vector<PNGRGB> entries = Entries(4);
    for (const std::int32_t length : {1000, 1, 0, -1}) {
        trns.ChkLength = length;
        // Refilled for each length, since the previous call left pixels where the indices were.
        Bytes buffer = {0, 1, 2, 3};
        ASSERT_TRUE(ApplyTransparency(4, 1, 8, buffer, trns, entries));
        // Zero and negative lengths are sorted out before the conversion to an unsigned type,
        // where -1 would become a huge value and be cut to 2 instead of 0.
        const std::size_t alphas = length <= 0 ? 0 : std::min<std::size_t>(length, 2);
        for (std::size_t p = 0; p < 4; ++p) {
            EXPECT_EQ(buffer[4 * p + 3], p < alphas ? trns.ChkData[p] : 255)
                << "ChkLength " << length << " index " << p;
        }
    }
}

TEST(ApplyTransparency, RefusesABufferThatDoesNotHoldTheRows) {
    const PNGCHUNK trns = Record("tRNS", {0});
    // Three 8-bit pixels pad to 4 bytes, so two rows need 8 and this buffer is one byte short.
    Bytes shortBuffer = {0, 0, 0, 0, 0, 0, 0}; // 2 rows of 4 bytes expected
    EXPECT_FALSE(ApplyTransparency(3, 2, 8, shortBuffer, trns, Entries(1)));
    EXPECT_EQ(shortBuffer.size(), 7u);
    // Eight bytes fit 3 by 2 at 8 bits, and also at 2 bits, where a row pads to 4 bytes as well.
    // The first refusal is therefore due to the depth, the next two to a zero width and a negative
    // height.
    Bytes buffer(8, 0);
    EXPECT_FALSE(ApplyTransparency(3, 2, 2, buffer, trns, Entries(1)));
    EXPECT_FALSE(ApplyTransparency(0, 2, 8, buffer, trns, Entries(1)));
    EXPECT_FALSE(ApplyTransparency(3, -2, 8, buffer, trns, Entries(1)));
    // A refusal must leave the buffer as it was, in content as well as in size.
    EXPECT_EQ(buffer, Bytes(8, 0));
}

} // namespace
} // namespace orvane
