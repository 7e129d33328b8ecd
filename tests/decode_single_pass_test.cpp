// The single-pass road of decoding against the plain step-by-step operations it replaces
// (support/plain_steps.h), through every kernel set this machine runs: in-place unfiltering against
// the four filter operations row by row, the one-pass row conversion against the colour, alignment
// and flip steps (also in runs into a bitmap that was never cleared); and inflating into a buffer
// that was never zero-filled.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>

#include "base/geometry.h"
#include "base/kernel_set.h"
#include "decode/bitmap_rows.h"
#include "decode/filter_rows.h"
#include "decode/image_data.h"
#include "decode/palette.h"
#include "support/kernel_sets.h"
#include "support/plain_steps.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

Bytes RandomBytes(std::size_t n, std::mt19937& rng) {
    Bytes b(n);
    for (std::uint8_t& v : b) {
        v = static_cast<std::uint8_t>(rng());
    }
    return b;
}

TEST(UnfilterInPlace, MatchesTheFilterOperationsForEveryUnitAndKernelSet) {
    std::mt19937 rng(7);
    // Every unit an image format has, and units and row lengths none has (5 bytes per pixel,
    // rows that are not whole pixels, rows shorter than one pixel).
    struct Shape {
        std::int32_t unit;
        std::size_t rowBytes;
    };
    const Shape shapes[] = {{1, 1},  {1, 5},  {1, 37}, {2, 2}, {2, 46}, {3, 3},
                            {3, 45}, {4, 4},  {4, 44}, {6, 6}, {6, 48}, {8, 8},
                            {8, 64}, {5, 35}, {3, 46}, {8, 5}, {16, 64}};
    // Each filter type on the first row (the zero prior row) and after every other type, then
    // runs of Paeth rows longer and shorter than eight; 9 and 200 stand for the undefined types.
    // A first row of type 4 starts a run of Paeth rows over the zero prior row.
    const std::uint8_t types[] = {4, 4, 4, 4, 4, 4, 4,   0, 1, 2, 3, 4, 9, 4, 3, 2,
                                  1, 0, 4, 4, 3, 3, 200, 2, 1, 1, 4, 4, 4, 4, 4, 4,
                                  4, 4, 4, 4, 4, 1, 4,   4, 4, 4, 4, 4, 4, 2};
    for (const Shape& shape : shapes) {
        for (const std::uint8_t first : {0, 1, 2, 3, 4}) {
            const std::size_t length = shape.rowBytes + 1;
            const std::size_t rows = std::size(types) + 1;
            Bytes scanlines = RandomBytes(length * rows, rng);
            scanlines[0] = first;
            for (std::size_t i = 1; i < rows; ++i) {
                scanlines[i * length] = types[i - 1];
            }
            const Bytes expected = UnfilterScanlines(scanlines, rows, length, shape.unit);
            for (const KernelSet set : test::AvailableKernelSets()) {
                Bytes work = scanlines;
                UnfilterInPlace(set, work.data(), rows, length, shape.unit);
                Bytes got;
                for (std::size_t i = 0; i < rows; ++i) {
                    EXPECT_EQ(work[i * length], scanlines[i * length]) << "filter byte kept";
                    got.insert(got.end(), work.begin() + static_cast<long>(i * length + 1),
                               work.begin() + static_cast<long>((i + 1) * length));
                }
                EXPECT_EQ(got, expected)
                    << KernelSetName(set) << " kernels, unit " << shape.unit << ", "
                    << shape.rowBytes << " bytes a row, first row type " << int(first);

                // The same rows in batches, each below the last raw row of the batch before
                // (held elsewhere, as a ring of scanlines holds it), as a worker unfilters them.
                Bytes batched = scanlines;
                Bytes held;
                for (std::size_t at = 0; at < rows;) {
                    const std::size_t count = std::min<std::size_t>(at % 3 + 1, rows - at);
                    UnfilterInPlace(set, batched.data() + at * length, count, length, shape.unit,
                                    held.empty() ? nullptr : held.data());
                    at += count;
                    const auto last = batched.begin() + static_cast<long>((at - 1) * length + 1);
                    held.assign(last, last + static_cast<long>(shape.rowBytes));
                }
                EXPECT_EQ(batched, work)
                    << KernelSetName(set) << " kernels in batches, unit " << shape.unit << ", "
                    << shape.rowBytes << " bytes a row, first row type " << int(first);
            }
        }
    }
}

using test::Header;

// The bitmap rows by the plain step-by-step operations, from unfiltered rows packed without gaps.
Bytes StepwiseRows(PNGHEADER h, Bytes buffer, bool transparent, const PNGCHUNK& trns,
                   const std::vector<PNGRGB>& entries, std::uint16_t& bitCount) {
    const std::int32_t scanline = ScanlineLength(h);
    bool aligned = false;
    switch (h.ColorType) {
    case 0:
        if (h.BitDepth == 2) {
            Expand2Bit(h.Width, h.Height, buffer, scanline);
            aligned = true;
            bitCount = 8;
        } else if (h.BitDepth == 16) {
            ReduceTo8Bit(buffer);
            bitCount = 8;
        } else {
            bitCount = h.BitDepth;
        }
        break;
    case 2:
        if (h.BitDepth == 16) {
            ReduceTo8Bit(buffer);
        }
        SwapRGB(buffer);
        bitCount = 24;
        break;
    case 3:
        bitCount = h.BitDepth == 2 ? 8 : h.BitDepth;
        if (h.BitDepth == 2) {
            Expand2Bit(h.Width, h.Height, buffer, scanline);
            aligned = true;
        }
        if (transparent) {
            if (!aligned) {
                AlignRows(h, static_cast<std::int16_t>(bitCount), buffer);
            }
            EXPECT_TRUE(ApplyTransparency(h.Width, h.Height, static_cast<std::int16_t>(bitCount),
                                          buffer, trns, entries));
            bitCount = 32;
            aligned = true;
        }
        break;
    case 4:
        if (h.BitDepth == 16) {
            ReduceTo8Bit(buffer);
        }
        ExpandGrayAlpha(buffer);
        bitCount = 32;
        break;
    default:
        if (h.BitDepth == 16) {
            ReduceTo8Bit(buffer);
        }
        SwapRGBA(buffer);
        bitCount = 32;
        break;
    }
    if (!aligned) {
        PNGHEADER eight = h;
        if (h.BitDepth == 16) {
            eight.BitDepth = 8;
        }
        AlignRows(eight, static_cast<std::int16_t>(bitCount), buffer);
    }
    FlipRows(buffer, RowStride(h.Width, static_cast<std::int16_t>(bitCount)));
    return buffer;
}

TEST(ConvertRows, MatchesTheStepwiseOperationsForEveryFormatAndKernelSet) {
    std::mt19937 rng(11);
    struct Format {
        std::uint8_t type;
        std::uint8_t depth;
        bool transparent;
    };
    const Format formats[] = {
        {0, 1, false}, {0, 2, false},  {0, 4, false}, {0, 8, false},  {0, 16, false},
        {2, 8, false}, {2, 16, false}, {3, 1, false}, {3, 2, false},  {3, 4, false},
        {3, 8, false}, {3, 1, true},   {3, 2, true},  {3, 4, true},   {3, 8, true},
        {4, 8, false}, {4, 16, false}, {6, 8, false}, {6, 16, false},
    };
    // Three palette entries only, so that indices beyond them show up; alphas for two of them.
    const std::vector<PNGRGB> entries = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    PNGCHUNK trns;
    trns.ChkType = "tRNS";
    trns.ChkData = {0, 128};
    trns.ChkLength = 2;
    const PixelTable table = MakePixelTable(trns, entries);
    for (const Format& f : formats) {
        // Rows shorter than a vector, and one that takes every vector loop of every set: the
        // 32-byte loops several times, then the 16-byte loop after them.
        for (const std::int32_t width : {1, 3, 5, 8, 13, 120}) {
            const PNGHEADER h = Header(width, 3, f.depth, f.type);
            const auto length = static_cast<std::size_t>(ScanlineLength(h));
            const std::size_t rows = 3;
            const Bytes packed = RandomBytes((length - 1) * rows, rng);
            std::uint16_t bitCount = 0;
            const Bytes expected = StepwiseRows(h, packed, f.transparent, trns, entries, bitCount);

            // The same rows laid out as scanlines, each behind a filter-type byte.
            Bytes scanlines(length * rows, 0xEE);
            for (std::size_t y = 0; y < rows; ++y) {
                std::memcpy(&scanlines[y * length + 1], &packed[y * (length - 1)], length - 1);
            }
            const auto stride =
                static_cast<std::size_t>(RowStride(width, static_cast<std::int16_t>(bitCount)));
            for (const KernelSet set : test::AvailableKernelSets()) {
                const BitmapBytes bits = ConvertRows(
                    set, ConversionFor(h, f.transparent), static_cast<std::size_t>(width), rows,
                    scanlines.data() + 1, length, length - 1, &table, stride);
                EXPECT_EQ(bits, expected)
                    << KernelSetName(set) << " kernels, colour type " << int(f.type) << ", depth "
                    << int(f.depth) << (f.transparent ? ", tRNS" : "") << ", width " << width;

                // The streaming roads' form: rows in runs, top row first, into a bitmap whose
                // memory was never cleared; every byte is written and the padding reads 0.
                BitmapBytes dirty(stride * rows, 0xAA);
                const RowConversion conversion = ConversionFor(h, f.transparent);
                ConvertRowsInto(set, conversion, static_cast<std::size_t>(width), rows, 0, 1,
                                scanlines.data() + 1, length, length - 1, &table, stride,
                                dirty.data());
                ConvertRowsInto(set, conversion, static_cast<std::size_t>(width), rows, 1, rows - 1,
                                scanlines.data() + 1 + length, length, length - 1, &table, stride,
                                dirty.data());
                EXPECT_EQ(dirty, expected)
                    << KernelSetName(set) << " kernels in runs, colour type " << int(f.type)
                    << ", depth " << int(f.depth) << ", width " << width;
            }
        }
    }
}

TEST(InflateInto, ZeroesTheTailOfABufferThatWasNeverCleared) {
    const Bytes raw = {1, 2, 3, 4, 5};
    const Bytes stream = test::Deflate(raw);
    Bytes out(8, 0xAA);
    std::int32_t expected = 8;
    ASSERT_TRUE(InflateInto(stream, out.data(), expected));
    EXPECT_EQ(expected, 5);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));

    // One byte too many for the buffer, and a stream cut short: refused.
    std::int32_t small = 4;
    EXPECT_FALSE(InflateInto(stream, out.data(), small));
    std::int32_t cut = 8;
    EXPECT_FALSE(InflateInto(Bytes(stream.begin(), stream.end() - 1), out.data(), cut));
}

} // namespace
} // namespace orvane
