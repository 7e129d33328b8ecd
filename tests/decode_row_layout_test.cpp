// The row-layout steps on their own: the worked values, and buffers that do not hold what the
// header says (they must read nothing outside them).
#include <gtest/gtest.h>

#include "support/plain_steps.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

using test::Header;

TEST(RowLayout, WorkedValues) {
    Bytes rgb4 = Bytes(24, 7); // 8-bit RGB, 4 wide: 12-byte rows are already aligned
    AlignRows(Header(4, 2, 8, 2), 24, rgb4);
    EXPECT_EQ(rgb4, Bytes(24, 7));

    Bytes rgb1 = {1, 2, 3, 4, 5, 6};
    AlignRows(Header(1, 2, 8, 2), 24, rgb1);
    EXPECT_EQ(rgb1, (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));

    Bytes rgba = {1, 2, 3, 4};
    AlignRows(Header(1, 1, 8, 6), 32, rgba);
    EXPECT_EQ(rgba, (Bytes{1, 2, 3, 4}));

    Bytes rows = {1, 1, 2, 2, 3, 3};
    FlipRows(rows, 2);
    EXPECT_EQ(rows, (Bytes{3, 3, 2, 2, 1, 1}));

    Bytes wide = {0xAB, 0xCD, 0x12, 0x34};
    ReduceTo8Bit(wide);
    EXPECT_EQ(wide, (Bytes{0xAB, 0x12}));

    // 2-bit, 5 wide, 2 rows (scanlines of 3 bytes): rows of 8 bytes, 5 pixels then zeros.
    Bytes twoBit = {0x1B, 0xC0, 0xE4, 0x40};
    Expand2Bit(5, 2, twoBit, 3);
    EXPECT_EQ(twoBit, (Bytes{0, 1, 2, 3, 3, 0, 0, 0, 3, 2, 1, 0, 1, 0, 0, 0}));

    Bytes ga = {200, 7, 0, 255};
    ExpandGrayAlpha(ga);
    EXPECT_EQ(ga, (Bytes{200, 200, 200, 7, 0, 0, 0, 255}));

    Bytes pixels = {10, 20, 30, 40, 50, 60, 70};
    SwapRGB(pixels);
    EXPECT_EQ(pixels, (Bytes{30, 20, 10, 60, 50, 40, 70}));
    SwapRGBA(pixels);
    EXPECT_EQ(pixels, (Bytes{10, 20, 30, 60, 50, 40, 70}));
}

TEST(RowLayout, BuffersShorterThanTheHeaderSays) {
    Bytes shortRgb = {1, 2, 3, 4}; // two rows of 3 expected
    AlignRows(Header(1, 2, 8, 2), 24, shortRgb);
    EXPECT_EQ(shortRgb, (Bytes{1, 2, 3, 0, 4, 0, 0, 0}));

    Bytes empty;
    AlignRows(Header(3, 4, 8, 0), 8, empty);
    EXPECT_EQ(empty, Bytes(16, 0));

    Bytes shortTwoBit = {0xFF};
    Expand2Bit(5, 2, shortTwoBit, 3);
    EXPECT_EQ(shortTwoBit, (Bytes{3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    Bytes odd = {1, 2, 3};
    ExpandGrayAlpha(odd);
    EXPECT_EQ(odd, (Bytes{1, 1, 1, 2, 0, 0}));

    Bytes rows = {1, 2, 3};
    FlipRows(rows, 0);
    EXPECT_EQ(rows, (Bytes{1, 2, 3}));
    FlipRows(rows, 2); // one whole row and a byte left over
    EXPECT_EQ(rows, (Bytes{1, 2, 0}));
}

} // namespace
} // namespace orvane
