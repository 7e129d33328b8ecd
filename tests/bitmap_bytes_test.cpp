// The bitmap's bytes as a host handles them: every road that makes new bytes gives zeros, as a
// byte vector's do, and they convert to and from a plain byte vector and compare with one.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/records.h"

namespace orvane {
namespace {

TEST(BitmapBytes, NewBytesReadZeroOnEveryRoadAHostTakes) {
    // The memory held other bytes first, so that bytes left unwritten would show.
    BitmapBytes grown(64, 0xAA);
    grown.resize(16);
    grown.resize(64);
    Bytes expected(64, 0);
    std::fill(expected.begin(), expected.begin() + 16, 0xAA);
    EXPECT_EQ(grown, expected);
    EXPECT_EQ(BitmapBytes(5), Bytes(5, 0));
}

TEST(BitmapBytes, ConvertsAndComparesWithAByteVector) {
    const Bytes plain = {1, 2, 3, 0};
    PNGBITMAP bitmap;
    bitmap.Bits = plain;
    EXPECT_TRUE(bitmap.Bits == plain);
    EXPECT_TRUE(plain == bitmap.Bits);
    bitmap.Bits = {1, 2, 3, 4};
    EXPECT_FALSE(bitmap.Bits == plain);
    const Bytes copy = bitmap.Bits;
    EXPECT_EQ(copy, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(bitmap.Bits, BitmapBytes(copy.begin(), copy.end()));
}

} // namespace
} // namespace orvane
