// Plain drawing: the colour-information block, palette and true-colour bitmaps painted directly,
// the empty bitmap, and DrawToDC choosing the path for loaded images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/cpng.h"
#include "platform/soft_device.h"
#include "render/draw.h"
#include "support/png_writer.h"
#include "support/scenes.h"

namespace orvane {
namespace {

using soft::MakePixel;
using soft::Pixel;
using soft::SurfaceDC;
using soft::SurfacePixels;
using test::DibHeader;

// Entry i holds blue i, green 10 + i and red 20 + i, since an RGBQUAD starts with blue: entry 3 is
// {3, 13, 23, 0}. Above i = 235 the red cast wraps, but blue alone still tells all 256 entries
// apart, so a wrong index shows as a wrong colour.
std::vector<RGBQUAD> Colours(std::size_t n) {
    std::vector<RGBQUAD> table(n);
    for (std::size_t i = 0; i < n; ++i) {
        table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(10 + i),
                    static_cast<std::uint8_t>(20 + i), 0};
    }
    return table;
}

// Entry i of Colours as the surface shows it. MakePixel takes red first, so the arguments run
// opposite to the table's order; the two functions must change together.
Pixel Colour(std::size_t i) {
    return MakePixel(static_cast<std::uint8_t>(20 + i), static_cast<std::uint8_t>(10 + i),
                     static_cast<std::uint8_t>(i));
}

// The block is 40 header bytes plus 4 for each palette entry, so 16 colours give 40 + 64 = 104
// bytes and a 24-bit image gives the header alone.
TEST(DrawPlain, ColourInformationBlockIsTheHeaderThenEveryPaletteEntry) {
    struct Case {
        const char* what;
        std::uint16_t bitCount;
        std::size_t entries;
        std::size_t size;
    };
    const Case cases[] = {
        {"16 colours at 4 bits", 4, 16, 40 + 64},
        {"2-bit grey widened to 8 bits", 8, 4, 40 + 16},
        {"two colours at 1 bit", 1, 2, 40 + 8},
        {"256 grey levels", 8, 256, 40 + 1024},
        {"24-bit", 24, 0, 40},
        {"32-bit keeping its colours", 32, 3, 40 + 12},
    };
    for (const Case& c : cases) {
        PNGBITMAP bitmap;
        // The 32-bit case passes a colour count of 0 while its palette holds three entries, so the
        // 52 bytes expected of it can only come from the palette's own length.
        bitmap.Header = DibHeader(3, 2, c.bitCount, c.bitCount <= 8 ? std::uint32_t(c.entries) : 0);
        bitmap.Palette = Colours(c.entries);
        const Bytes block = ColorInfoBlock(bitmap);
        // This has to stop the test on a mismatch, because the comparisons below read 40 + 4 x
        // entries bytes and would run past the end of a shorter block.
        ASSERT_EQ(block.size(), c.size) << c.what;
        EXPECT_EQ(std::memcmp(block.data(), static_cast<const void*>(&bitmap.Header), 40), 0)
            << c.what;
        // An empty vector may return a null data pointer, which memcmp must not be given even for
        // a length of zero.
        if (c.entries > 0) {
            EXPECT_EQ(std::memcmp(block.data() + 40,
                                  static_cast<const void*>(bitmap.Palette.data()), 4 * c.entries),
                      0)
                << c.what;
        }
    }
}

// With a colour count of 0 a device takes the table to have its full 2^bitCount entries, so the
// block must hold that many: 48 bytes at 1 bit, 104 at 4 bits and 1064 at 8 bits.
TEST(DrawPlain, AnEmptyPaletteIsPaddedWithTheBlackEntriesTheDeviceWillRead) {
    for (const std::uint16_t bitCount : {1, 4, 8}) {
        PNGBITMAP bitmap;
        // Four pixels need 4, 16 or 32 bits at these depths, so one 4-byte row serves all three.
        bitmap.Header = DibHeader(4, 1, bitCount, 0);
        bitmap.Bits = Bytes(4, 0xFF); // every index the highest
        const Bytes block = ColorInfoBlock(bitmap);
        ASSERT_EQ(block.size(), 40 + 4 * (std::size_t{1} << bitCount)) << bitCount;
        EXPECT_EQ(Bytes(block.begin() + 40, block.end()), Bytes(block.size() - 40, 0));

        SurfaceDC dc(4, 1);
        // The ground is not black, so the black expected below has to come from the draw itself.
        soft::Fill(dc.hdc(), MakePixel(1, 2, 3));
        DrawPlain(dc.hdc(), 0, 0, bitmap);
        EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, std::vector<Pixel>(4, 0)) << bitCount;
    }
}

TEST(DrawPlain, PaletteAndTrueColourBitmapsPaintTheirColours) {
    // 16 colours at 4 bits, 5 x 2: rows bottom-up, 4 bytes each.
    PNGBITMAP indexed;
    indexed.Header = DibHeader(5, 2, 4, 16);
    indexed.Palette = Colours(16);
    // Five 4-bit pixels take 20 bits, high half of each byte first, padded to 4 bytes. The first
    // row stored is the bottom one with indices 10 to 14, and the second is the top one with 0 to
    // 4, hence Colour(10 + i) at y = 2 and Colour(i) at y = 1.
    indexed.Bits = {0xAB, 0xCD, 0xE0, 0, 0x01, 0x23, 0x40, 0};
    SurfaceDC dc(6, 3);
    soft::Fill(dc.hdc(), MakePixel(200, 200, 200));
    // Counted once the surface exists, so a difference at the end of the test can only come from
    // the draws.
    const std::size_t live = soft::LiveObjects();
    DrawPlain(dc.hdc(), 1, 1, indexed);
    SurfacePixels got = test::ReadPixels(dc.hdc());
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got.At(static_cast<std::int32_t>(1 + i), 1), Colour(i)) << i;
        EXPECT_EQ(got.At(static_cast<std::int32_t>(1 + i), 2), Colour(10 + i)) << i;
    }
    // The pixels just left of the image and just above it must keep the ground.
    EXPECT_EQ(got.At(0, 1), MakePixel(200, 200, 200));
    EXPECT_EQ(got.At(3, 0), MakePixel(200, 200, 200));

    // 24 bits, 1 x 2, drawn partly off the top-left corner: only its bottom pixel shows.
    PNGBITMAP rgb;
    rgb.Header = DibHeader(1, 2, 24);
    // Each row is one pixel in blue, green, red order and a padding byte. At y = -1 the top row
    // {4, 5, 6} falls outside the surface, and the bottom row {1, 2, 3} lands on y = 0 as red 3,
    // green 2, blue 1.
    rgb.Bits = {1, 2, 3, 0, 4, 5, 6, 0};
    DrawPlain(dc.hdc(), 0, -1, rgb);
    got = test::ReadPixels(dc.hdc());
    EXPECT_EQ(got.At(0, 0), MakePixel(3, 2, 1));
    EXPECT_EQ(got.At(0, 1), MakePixel(200, 200, 200));
    EXPECT_EQ(soft::LiveObjects(), live);
}

TEST(DrawPlain, EmptyOrShortBitmapsPaintNothing) {
    SurfaceDC dc(3, 3);
    soft::Fill(dc.hdc(), MakePixel(5, 6, 7));
    PNGBITMAP shortRows;
    // A row of three 24-bit pixels is 9 bytes padded to 12, so three rows need 36. With 35 nothing
    // is painted, not even the two rows that are complete.
    shortRows.Header = DibHeader(3, 3, 24);
    shortRows.Bits = Bytes(12 * 3 - 1, 0); // one byte short
    DrawPlain(dc.hdc(), 0, 0, shortRows);
    DrawPlain(dc.hdc(), 0, 0, PNGBITMAP{});
    const cPNG fresh; // holds the empty bitmap
    fresh.DrawToDC(dc.hdc(), 0, 0);
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, std::vector<Pixel>(9, MakePixel(5, 6, 7)));
}

// Loads fixture bytes into `png`; false when the load does not succeed.
bool Load(cPNG& png, const Bytes& file) {
    test::TempDir dir;
    // A LoadError is not caught here: it leaves the helper as an exception and fails the calling
    // test, while any other unsuccessful result comes back as false.
    return png.LoadFile(dir.Write("image.png", file)) == pngeSucceeded;
}

TEST(DrawToDC, BlendsImagesWithAlphaAndPaintsTrueColourWithTransparencyPlainly) {
    // The three channels differ, so a blend that mixed up red and blue would give a wrong pixel.
    const Pixel ground = MakePixel(40, 80, 120);
    // RGBA 2 x 1: half-transparent red, then clear.
    cPNG rgba;
    // The clear pixel carries the colour 9, 9, 9, which would show in place of the ground if its
    // alpha were ignored.
    ASSERT_TRUE(Load(rgba, test::PngWriter()
                               .Ihdr(2, 1, 8, 6)
                               .Idat(test::Deflate(test::Scanlines({{255, 0, 0, 128, 9, 9, 9, 0}})))
                               .Iend()
                               .bytes()));
    // RGB 2 x 1 with tRNS naming its first colour: still painted fully opaque.
    cPNG rgbTrns;
    // The tRNS data is three big-endian 16-bit samples, 10, 20 and 30, exactly the first pixel's
    // colour. If the draw honoured it, the left pixel would show the ground.
    ASSERT_TRUE(Load(rgbTrns, test::PngWriter()
                                  .Ihdr(2, 1, 8, 2)
                                  .Chunk("tRNS", {0, 10, 0, 20, 0, 30})
                                  .Idat(test::Deflate(test::Scanlines({{10, 20, 30, 1, 2, 3}})))
                                  .Iend()
                                  .bytes()));
    // Grey 2 x 1 at 8 bits with tRNS: painted through its grey ramp, fully opaque.
    cPNG greyTrns;
    // The 16-bit sample 7 matches the first pixel in the same way, so that pixel must still come
    // out as grey 7.
    ASSERT_TRUE(Load(greyTrns, test::PngWriter()
                                   .Ihdr(2, 1, 8, 0)
                                   .Chunk("tRNS", {0, 7})
                                   .Idat(test::Deflate(test::Scanlines({{7, 200}})))
                                   .Iend()
                                   .bytes()));
    // Palette 2 x 1 with a non-empty tRNS: blended (entry 0 clear, entry 1 opaque).
    cPNG indexedTrns;
    // The tRNS chunk holds a single alpha for two entries; by the PNG standard an entry beyond its
    // end is opaque.
    ASSERT_TRUE(Load(indexedTrns, test::PngWriter()
                                      .Ihdr(2, 1, 8, 3)
                                      .Chunk("PLTE", {1, 2, 3, 4, 5, 6})
                                      .Chunk("tRNS", {0})
                                      .Idat(test::Deflate(test::Scanlines({{0, 1}})))
                                      .Iend()
                                      .bytes()));
    struct Case {
        const char* what;
        // A reference, so the table copies no image; the images must outlive it, as the locals
        // above do.
        const cPNG& png;
        Pixel left, right;
    };
    const Case cases[] = {
        {"RGBA", rgba,
         MakePixel(test::FormulaBlend(40, 255, 128), test::FormulaBlend(80, 0, 128),
                   test::FormulaBlend(120, 0, 128)),
         ground},
        {"RGB with tRNS", rgbTrns, MakePixel(10, 20, 30), MakePixel(1, 2, 3)},
        {"grey with tRNS", greyTrns, MakePixel(7, 7, 7), MakePixel(200, 200, 200)},
        {"palette with tRNS", indexedTrns, ground, MakePixel(4, 5, 6)},
    };
    for (const Case& c : cases) {
        SurfaceDC dc(4, 3);
        soft::Fill(dc.hdc(), ground);
        const std::size_t live = soft::LiveObjects();
        // The image covers columns 1 and 2 of the last row, which leaves a neighbour above and one
        // to the right to show any painting outside it.
        c.png.DrawToDC(dc.hdc(), 1, 2);
        EXPECT_EQ(soft::LiveObjects(), live) << c.what;
        const SurfacePixels got = test::ReadPixels(dc.hdc());
        EXPECT_EQ(got.At(1, 2), c.left) << c.what;
        EXPECT_EQ(got.At(2, 2), c.right) << c.what;
        EXPECT_EQ(got.At(1, 1), ground) << c.what;
        EXPECT_EQ(got.At(3, 2), ground) << c.what;
    }
}

// Empties the data of every PLTE chunk it is shown.
struct PaletteEraser : cPNGEvents {
    // The data arrives by reference, so clearing it changes what the load goes on with. The two
    // integer arguments are left untouched.
    void ChunkFound(std::string& name, std::int32_t&, Bytes& data, std::int32_t&) override {
        if (name == "PLTE") {
            data.clear();
        }
    }
};

TEST(DrawToDC, APaletteEmptiedByAListenerPaintsBlackWithinTheBlock) {
    cPNG png;
    PaletteEraser eraser;
    // The listener has to be registered before the load, because the palette is emptied while the
    // file is being read.
    png.Advise(eraser);
    ASSERT_TRUE(Load(png, test::PngWriter()
                              .Ihdr(3, 1, 8, 3)
                              .Chunk("PLTE", {1, 2, 3, 4, 5, 6})
                              .Idat(test::Deflate(test::Scanlines({{0, 1, 255}})))
                              .Iend()
                              .bytes()));
    // These two checks make sure the listener's change reached the bitmap; otherwise the draw
    // would not exercise an empty palette.
    ASSERT_TRUE(png.Bitmap().Palette.empty());
    // With a count of 0 the index 255 in the image reads the last of 256 entries, bytes 1060 to
    // 1063 of the block, which exist only because the block is padded.
    ASSERT_EQ(png.Bitmap().Header.biClrUsed, 0u);
    SurfaceDC dc(3, 1);
    soft::Fill(dc.hdc(), MakePixel(9, 9, 9));
    png.DrawToDC(dc.hdc(), 0, 0);
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, std::vector<Pixel>(3, 0));
}

} // namespace
} // namespace orvane
