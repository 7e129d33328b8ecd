// Row geometry: bits per pixel, scanline length, filter unit and bitmap row stride.
#include <gtest/gtest.h>

#include "base/geometry.h"

namespace orvane {
namespace {

// Builds a header for a single row. Fields not set here keep their defaults, so a test varies only
// the three values that the row geometry is checked against.
PNGHEADER Header(std::int32_t width, std::uint8_t depth, std::uint8_t colorType) {
    PNGHEADER h;
    h.Width = width;
    h.Height = 1;
    h.BitDepth = depth;
    h.ColorType = colorType;
    return h;
}

// The filter unit is the number of whole bytes in a pixel but at least 1: 1 bit gives 1, 48 bits
// give 6.
struct PixelCase {
    std::uint8_t colorType;
    std::uint8_t depth;
    std::int32_t bitsPerPixel;
    std::int32_t filterUnit;
};

TEST(Geometry, BitsPerPixelAndFilterUnitForEveryAcceptedFormat) {
    // Bits per pixel are the depth times the samples of the colour type: one for 0 and 3, three
    // for 2, two for 4 and four for 6. Type 4 at depth 16 thus gives 2 x 16 = 32 bits and a unit
    // of 4 bytes.
    const PixelCase cases[] = {
        {0, 1, 1, 1},  {0, 2, 2, 1},   {0, 4, 4, 1},   {0, 8, 8, 1},  {0, 16, 16, 2},
        {2, 8, 24, 3}, {2, 16, 48, 6}, {3, 1, 1, 1},   {3, 2, 2, 1},  {3, 4, 4, 1},
        {3, 8, 8, 1},  {4, 8, 16, 2},  {4, 16, 32, 4}, {6, 8, 32, 4}, {6, 16, 64, 8},
    };
    for (const auto& c : cases) {
        const PNGHEADER h = Header(1, c.depth, c.colorType);
        // The casts to int make a failure print numbers; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(BitsPerPixel(h), c.bitsPerPixel) << int(c.colorType) << "/" << int(c.depth);
        EXPECT_EQ(FilterUnit(h), c.filterUnit) << int(c.colorType) << "/" << int(c.depth);
    }
}

// An unknown type counts as 0 bits at every depth, even with a width of 100. The scanline is then
// just its filter byte, (100 x 0 + 7) / 8 + 1 = 1, and the filter unit stays at its minimum of 1.
TEST(Geometry, ColourTypesOutsideTheTableGiveNoBits) {
    for (const std::uint8_t colorType : {1, 5, 7, 8, 255}) {
        for (const std::uint8_t depth : {0, 1, 8, 16, 255}) {
            SCOPED_TRACE("colour type " + std::to_string(colorType) + ", depth " +
                         std::to_string(depth));
            const PNGHEADER h = Header(100, depth, colorType);
            EXPECT_EQ(BitsPerPixel(h), 0);
            EXPECT_EQ(ScanlineLength(h), 1);
            EXPECT_EQ(FilterUnit(h), 1);
        }
    }
}

// A default header gives the smallest results without failing. The scanline still counts its
// filter byte, whereas a bitmap row has no such byte and comes to 0.
TEST(Geometry, EmptyHeader) {
    const PNGHEADER empty;
    EXPECT_EQ(BitsPerPixel(empty), 0);
    EXPECT_EQ(ScanlineLength(empty), 1);
    EXPECT_EQ(FilterUnit(empty), 1);
    for (const std::int16_t bits : {1, 4, 8, 24, 32}) {
        EXPECT_EQ(RowStride(empty.Width, bits), 0);
    }
}

TEST(Geometry, ScanlineLength) {
    struct Case {
        std::int32_t width;
        std::uint8_t depth;
        std::uint8_t colorType;
        std::int32_t expected;
    };
    // Expected is (width x bits + 7) / 8 + 1, the last byte being the filter type. Nine 1-bit
    // pixels spill into a second byte and give 3, while eight fill one byte and give 2.
    const Case cases[] = {
        {1, 1, 0, 2}, {8, 1, 0, 2}, {9, 1, 0, 3}, {3, 2, 0, 2}, {10, 8, 2, 31}, {1, 16, 6, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanlineLength(Header(c.width, c.depth, c.colorType)), c.expected)
            << "width " << c.width << " depth " << int(c.depth) << " type " << int(c.colorType);
    }
}

TEST(Geometry, RowStride) {
    struct Case {
        std::int32_t width;
        std::int16_t bits;
        std::int32_t expected;
    };
    // Rows are padded to a multiple of 4 bytes, (width x bits + 31) / 32 x 4: five 24-bit pixels
    // are 120 bits, 151 / 32 = 4, so 16 bytes. At 1 bit the 33rd pixel starts a second group of 32
    // and gives 8.
    const Case cases[] = {
        {1, 24, 4},
        {3, 24, 12},
        {5, 24, 16},
        {1, 8, 4},
        {4, 8, 4},
        {5, 8, 8},
        {10, 1, 4},
        {33, 1, 8},
        {7, 32, 28},
        {100, 32, 400},
        {12345, 32, 4 * 12345},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RowStride(c.width, c.bits), c.expected) << c.width << " x " << c.bits;
        EXPECT_EQ(CheckedRowStride(c.width, c.bits), static_cast<std::size_t>(c.expected))
            << c.width << " x " << c.bits << ", checked";
    }
}

TEST(Geometry, LargeWidthsWrapAsSigned32BitArithmetic) {
    // 2^26 pixels of 64 bits: the product 2^32 wraps to 0, so the scanline is one byte.
    EXPECT_EQ(ScanlineLength(Header(1 << 26, 16, 6)), 1);
    // 2^25 pixels of 64 bits: 2^31 wraps to -2^31; (-2^31 + 7) / 8 truncates toward zero.
    EXPECT_EQ(ScanlineLength(Header(1 << 25, 16, 6)), (INT32_MIN + 7) / 8 + 1);
    // 2^27 x 32 = 2^32 wraps to 0, so the stride looks like that of an empty row. This is the
    // value the checked form must never return for such a width.
    EXPECT_EQ(RowStride(1 << 27, 32), 0);
}

// The checked forms give the exact 32-bit value up to the last row and buffer that fit 2^31 - 1
// bytes, and nothing one step beyond, where the 32-bit forms wrap.
TEST(Geometry, CheckedFormsAgreeInRangeAndRefuseBeyondIt) {
    const std::int32_t widest1Bit = INT32_MAX - 31; // 1 x w + 31 = 2^31 - 1
    // Here the stride is (2^31 - 1) / 32 x 4 = 268435452 bytes. One pixel more is refused although
    // its stride would be small, because the sum with 31 no longer fits.
    EXPECT_EQ(CheckedRowStride(widest1Bit, 1), static_cast<std::size_t>(RowStride(widest1Bit, 1)));
    EXPECT_EQ(CheckedRowStride(widest1Bit + 1, 1), std::nullopt);
    EXPECT_EQ(CheckedRowStride(1 << 27, 32), std::nullopt); // RowStride wraps to 0
    // A width of 0 is a valid answer of 0 bytes, which callers can tell from a refusal,
    // std::nullopt.
    EXPECT_EQ(CheckedRowStride(0, 32, 5), std::size_t{0});
    // stride x rows: 4 x 536870911 fits, 4 x 2^29 does not.
    EXPECT_EQ(CheckedRowStride(1, 32, 536870911), std::size_t{4});
    EXPECT_EQ(CheckedRowStride(1, 32, 536870912), std::nullopt);
    // A negative width, bit count or row count is refused each on its own, instead of turning into
    // a huge std::size_t.
    EXPECT_EQ(CheckedRowStride(-1, 8), std::nullopt);
    EXPECT_EQ(CheckedRowStride(1, -8), std::nullopt);
    EXPECT_EQ(CheckedRowStride(1, 8, -1), std::nullopt);

    // The widest header here has 2^25 - 1 pixels of 64 bits, which gives 268435448 + 1 = 268435449
    // bytes. Width 0 and the unknown colour type 5 both give 1, the filter byte, and are not
    // refused.
    for (const PNGHEADER& h : {Header(1, 1, 0), Header(10, 8, 2), Header(1, 16, 6),
                               Header((1 << 25) - 1, 16, 6), Header(0, 8, 0), Header(3, 8, 5)}) {
        EXPECT_EQ(CheckedScanlineLength(h), static_cast<std::size_t>(ScanlineLength(h)))
            << h.Width << " pixels of colour type " << int(h.ColorType);
    }
    EXPECT_EQ(CheckedScanlineLength(Header(1 << 25, 16, 6)), std::nullopt); // bits 2^31
    EXPECT_EQ(CheckedScanlineLength(Header(-1, 8, 0)), std::nullopt);
    // 2-byte scanlines: 2 x (2^30 - 1) fits, 2 x 2^30 does not.
    EXPECT_EQ(CheckedScanlineLength(Header(1, 8, 0), (1 << 30) - 1), std::size_t{2});
    EXPECT_EQ(CheckedScanlineLength(Header(1, 8, 0), 1 << 30), std::nullopt);
}

} // namespace
} // namespace orvane
