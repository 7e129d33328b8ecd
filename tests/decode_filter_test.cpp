// Scanline unfiltering: the predictor, the four reconstructions and the walk over the rows, the
// golden rows both by the plain filter operations and by the in-place walk of every kernel set.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/kernel_set.h"
#include "decode/filter_rows.h"
#include "support/kernel_sets.h"
#include "support/plain_steps.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

TEST(PaethPredictor, TiesGoToLeftThenUp) {
    struct Case {
        std::uint8_t a, b, c, predicted;
    };
    const Case cases[] = {
        {110, 80, 100, 80},                     // pb = pc = 10: b before c
        {80, 110, 100, 80},                     // pa = pc = 10: a before c
        {7, 7, 7, 7},                           // all equal: a
        {0, 0, 0, 0},         {255, 0, 0, 255}, // p = 255: a exactly
        {0, 255, 0, 255},                       // p = 255: b exactly
        {10, 20, 255, 10},                      // p = -225, formed without wrapping: a is closest
        {255, 255, 0, 255},                     // p = 510: pa = pb = 255, a first
        {100, 120, 110, 110},                   // p = 110: c exactly
    };
    for (const Case& c : cases) {
        std::uint8_t p = 99;
        PaethPredictor(c.a, c.b, c.c, p);
        EXPECT_EQ(p, c.predicted) << int(c.a) << "," << int(c.b) << "," << int(c.c);
    }
}

// The golden row `row` reconstructed in place by the walk of `set`, below `prior` (a row of
// filter type 0, padded with zeros to the row's length) or, when `first`, as the first row.
Bytes ByKernels(KernelSet set, std::uint8_t type, std::int32_t unit, const Bytes& row,
                const Bytes& prior, bool first) {
    const std::size_t length = row.size() + 1;
    Bytes scanlines;
    if (!first) {
        scanlines.push_back(0); // the prior row's filter type
        for (std::size_t i = 0; i < row.size(); ++i) {
            scanlines.push_back(i < prior.size() ? prior[i] : 0);
        }
    }
    scanlines.push_back(type);
    scanlines.insert(scanlines.end(), row.begin(), row.end());
    UnfilterInPlace(set, scanlines.data(), first ? 1 : 2, length, unit);
    return Bytes(scanlines.end() - static_cast<std::ptrdiff_t>(row.size()), scanlines.end());
}

// One row reconstructed by one filter operation, golden values worked out by hand; the same
// through the kernels of every set this machine runs, below the prior row and, where that row
// is all zero, also as the first row.
TEST(FilterOperations, GoldenRows) {
    enum class Op { Sub, Up, Average, Paeth };
    struct Case {
        const char* name;
        Op op;
        std::int32_t unit;
        Bytes row;
        Bytes prior;
        Bytes expected;
    };
    const Case cases[] = {
        {"Sub 100 + 200 wraps to 44", Op::Sub, 1, {200, 100}, {0, 0}, {200, 44}},
        {"Sub unit 3 adds the same byte of the previous pixel",
         Op::Sub,
         3,
         {1, 2, 3, 10, 20, 30, 255},
         {},
         {1, 2, 3, 11, 22, 33, 10}},
        {"Sub unit 8 leaves the first pixel",
         Op::Sub,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8, 10, 10, 10, 10, 10, 10, 10, 10},
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18}},
        {"Up adds the prior row, wrapping", Op::Up, 1, {1, 200, 3}, {5, 100, 0}, {6, 44, 3}},
        {"Up over a zero prior row keeps the row", Op::Up, 1, {9, 8, 7}, {0, 0, 0}, {9, 8, 7}},
        {"Average halves a + b at full width: 200 and 100 predict 150",
         Op::Average,
         1,
         {200, 0},
         {0, 100},
         {200, 150}},
        {"Average on a first row adds floor(a / 2)",
         Op::Average,
         1,
         {10, 7, 3},
         {0, 0, 0},
         {10, 12, 9}},
        {"Average below the unit adds floor(b / 2)",
         Op::Average,
         2,
         {1, 1, 0, 0},
         {9, 255, 0, 0},
         {5, 128, 2, 64}},
        {"Paeth on a first row is Sub", Op::Paeth, 1, {10, 20, 250}, {0, 0, 0}, {10, 30, 24}},
        {"Paeth below the unit is Up",
         Op::Paeth,
         3,
         {1, 2, 3, 0, 0, 0},
         {10, 20, 30, 0, 0, 0},
         {11, 22, 33, 0, 0, 0}},
        {"Paeth picks c", Op::Paeth, 1, {246, 5}, {110, 120}, {100, 115}},
        {"Paeth unit 8",
         Op::Paeth,
         8,
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes row = c.row;
        switch (c.op) {
        case Op::Sub:
            FilterSub(row, c.unit);
            break;
        case Op::Up:
            FilterUp(row, c.prior);
            break;
        case Op::Average:
            FilterAverage(row, c.prior, c.unit);
            break;
        case Op::Paeth:
            FilterPaeth(row, c.prior, c.unit);
            break;
        }
        EXPECT_EQ(row, c.expected) << c.name;

        const auto type = static_cast<std::uint8_t>(static_cast<int>(c.op) + 1);
        const bool zeroPrior =
            std::all_of(c.prior.begin(), c.prior.end(), [](std::uint8_t b) { return b == 0; });
        for (const KernelSet set : test::AvailableKernelSets()) {
            EXPECT_EQ(ByKernels(set, type, c.unit, c.row, c.prior, false), c.expected)
                << c.name << ", " << KernelSetName(set) << " kernels";
            if (zeroPrior) {
                EXPECT_EQ(ByKernels(set, type, c.unit, c.row, c.prior, true), c.expected)
                    << c.name << ", " << KernelSetName(set) << " kernels, first row";
            }
        }
    }
}

using test::Header;

TEST(Unfilter, WalksTheRows) {
    struct Case {
        const char* name;
        PNGHEADER header;
        Bytes scanlines;
        Bytes expected;
    };
    const Case cases[] = {
        {"3x2 1-bit: 4 bytes in, 2 out", Header(3, 2, 1, 0), {0, 0xA0, 2, 0x40}, {0xA0, 0xE0}},
        {"filter type 7 keeps its row, which then serves Up",
         Header(2, 2, 8, 0),
         {7, 10, 20, 2, 1, 1},
         {10, 20, 11, 21}},
        {"types 5 and 255 too", Header(1, 3, 8, 0), {5, 9, 255, 4, 2, 1}, {9, 4, 5}},
        {"1-bit rows use a unit of 1 across pixels",
         Header(16, 1, 1, 0),
         {1, 0x0F, 0x01},
         {0x0F, 0x10}},
        {"16-bit RGBA uses a unit of 8",
         Header(2, 1, 16, 6),
         {1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1, 1, 1, 1, 1, 1},
         {1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"Average and Paeth rows over a reconstructed prior row",
         Header(2, 3, 8, 0),
         {0, 100, 50, 3, 0, 0, 4, 1, 1},
         {100, 50, 50, 50, 51, 52}},
        {"a zero tail reads as type 0 rows of zeros",
         Header(2, 2, 8, 0),
         {1, 5, 5, 0, 0, 0},
         {5, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unfilter(c.header, c.scanlines), c.expected) << c.name;
    }
}

TEST(Unfilter, RefusesDataThatIsNotHeightScanlines) {
    const PNGHEADER h = Header(2, 2, 8, 0); // scanlines of 3 bytes
    EXPECT_TRUE(Unfilter(h, {}).empty());
    EXPECT_TRUE(Unfilter(h, {0, 1, 2, 0, 3}).empty());
    EXPECT_TRUE(Unfilter(h, {0, 1, 2, 0, 3, 4, 0}).empty());
    EXPECT_TRUE(Unfilter(Header(2, 0, 8, 0), {0, 1, 2}).empty());
    EXPECT_TRUE(Unfilter(Header(2, -1, 8, 0), {0, 1, 2}).empty());
}

} // namespace
} // namespace orvane
