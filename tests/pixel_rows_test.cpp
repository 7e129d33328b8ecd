// Plain pixel rows out of the held bitmap: every kernel set against the scalar one, every
// decoded suite file in every format against libpng, and the buffers a copy refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/cpng.h"
#include "render/pixel_kernels.h"
#include "render/pixel_rows.h"
#include "support/kernel_sets.h"
#include "support/libpng_pixels.h"
#include "support/read_all.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

// Both sweeps below run through this list, and the factor of 4 in the suite test's closing check
// is its length.
constexpr PixelFormat kFormats[] = {PixelFormat::RGBA8, PixelFormat::RGB8, PixelFormat::BGRA8,
                                    PixelFormat::Grey8};
constexpr PixelSource kSources[] = {PixelSource::Index1, PixelSource::Index4, PixelSource::Index8,
                                    PixelSource::BGR, PixelSource::BGRA};

// Bytes that one row of pixels fills, without the padding a stored bitmap row has. The packed
// sources round up to a whole byte: 9 pixels take (9 + 7) / 8 = 2 bytes at one bit each and (9 +
// 1) / 2 = 5 at four bits. A width of 0 gives 0.
std::size_t SourceBytes(PixelSource source, std::size_t width) {
    switch (source) {
    case PixelSource::Index1:
        return (width + 7) / 8;
    case PixelSource::Index4:
        return (width + 1) / 2;
    case PixelSource::Index8:
        return width;
    case PixelSource::BGR:
        return 3 * width;
    case PixelSource::BGRA:
        return 4 * width;
    }
    return 0;
}

// Every set's row functions write the scalar set's bytes, and nothing past the row, at widths
// on both sides of every vector length the compiler may pick.
TEST(PixelRows, EveryKernelSetMatchesScalar) {
    // The fixed seed makes a failure repeatable on the same machine. The bytes are drawn as the
    // loops run, so another kernel set or format ahead of a case changes the bytes that case sees.
    std::mt19937 random(7);
    // Four bytes for each value an 8-bit index can take, so no random source byte points outside
    // the table.
    std::vector<std::uint8_t> table(256 * 4);
    for (auto& b : table) {
        b = static_cast<std::uint8_t>(random());
    }
    for (const KernelSet set : test::AvailableKernelSets()) {
        for (const PixelSource source : kSources) {
            for (const PixelFormat format : kFormats) {
                const PixelRowFn scalar =
                    KernelFor<PixelRowKernel>(KernelSet::Scalar)(source, format);
                const PixelRowFn tried = KernelFor<PixelRowKernel>(set)(source, format);
                // Each width from 0 to 70, then steps of 13: 83, 96, 109, 122, 135 and 148.
                for (std::size_t width = 0; width < 150; width += width < 70 ? 1 : 13) {
                    // The spare byte keeps the vector from being empty at width 0.
                    std::vector<std::uint8_t> src(SourceBytes(source, width) + 1);
                    for (auto& b : src) {
                        b = static_cast<std::uint8_t>(random());
                    }
                    // The 32 bytes after the row hold the same filler in both buffers, so
                    // comparing the whole buffers also shows a write past the row's end.
                    const std::size_t bytes = width * PixelBytes(format) + 32;
                    std::vector<std::uint8_t> want(bytes, 0xA5);
                    std::vector<std::uint8_t> got(bytes, 0xA5);
                    scalar(src.data(), width, table.data(), want.data());
                    tried(src.data(), width, table.data(), got.data());
                    ASSERT_EQ(got, want)
                        << KernelSetName(set) << " source " << static_cast<int>(source)
                        << " format " << static_cast<int>(format) << " width " << width;
                }
            }
        }
    }
}

// Every suite file the component decodes (interlaced ones with that option), in every format at
// a padded stride, against libpng's decode: the pad bytes stay as they were.
TEST(PixelRows, SuiteMatchesLibpng) {
    int compared = 0;
    for (const auto& path : test::SuiteFiles()) {
        const Bytes file = test::ReadAll(path);
        cPNG png;
        LoadOptions options;
        options.DecodeInterlaced = true;
        png.SetOptions(options);
        // Starts as a failure, so only a load that reports success goes on to the comparison. A
        // thrown LoadError and a returned error code both skip the file.
        PNGErrorContants result = pngeInvalidFile;
        try {
            result = png.LoadMemory(std::span<const std::uint8_t>(file), path.string());
        } catch (const LoadError&) {
            continue;
        }
        if (result != pngeSucceeded) {
            continue;
        }
        for (const PixelFormat format : kFormats) {
            SCOPED_TRACE(path.filename().string() + " format " +
                         std::to_string(static_cast<int>(format)));
            test::LibpngPixelRows want;
            std::string error;
            // A file the component has decoded must decode in libpng too: a failure here ends the
            // test instead of skipping the file.
            ASSERT_TRUE(test::LibpngPixels(file, format, want, error)) << error;
            ASSERT_EQ(want.width, png.Width());
            ASSERT_EQ(want.height, png.Height());
            const std::size_t row = std::size_t(want.width) * PixelBytes(format);
            // The reference rows lie back to back while the copied rows are 3 bytes further apart,
            // so the two buffers are indexed with different row lengths below.
            const std::size_t stride = row + 3;
            std::vector<std::uint8_t> got(stride * std::size_t(want.height), 0x5A);
            ASSERT_TRUE(png.CopyPixels(format, got, stride));
            // Keeping only the largest difference gives one failure for each image and format, not
            // one for each wrong byte.
            int largest = 0;
            for (std::size_t y = 0; y < std::size_t(want.height); ++y) {
                for (std::size_t i = 0; i < row; ++i) {
                    const int difference =
                        std::abs(int(got[y * stride + i]) - int(want.rows[y * row + i]));
                    largest = std::max(largest, difference);
                }
                for (std::size_t i = row; i < stride; ++i) {
                    ASSERT_EQ(got[y * stride + i], 0x5A) << "pad byte of row " << y;
                }
            }
            // libpng weighs the whole 16-bit samples into grey; the bitmap holds their high bytes.
            const bool wide =
                format == PixelFormat::Grey8 && want.bitDepth == 16 && (png.ColorType() & 2) != 0;
            EXPECT_LE(largest, wide ? 1 : 0);
            ++compared;
        }
    }
    // Each decoded file counts once for each format, so this asks for more than 100 files. Without
    // it, a missing suite would pass with nothing compared.
    EXPECT_GT(compared, 4 * 100) << "the suite was not found, or few of its files decoded";
}

// Builds a bitmap from rows already laid out bottom-up and padded to 4 bytes. Nothing is checked
// against the size or depth, which lets the refusal test build bitmaps whose header and bits
// disagree.
PNGBITMAP Bitmap(std::int32_t width, std::int32_t height, std::uint16_t bitCount, Bytes bits,
                 std::vector<RGBQUAD> palette = {}) {
    PNGBITMAP b;
    b.Header.biSize = 40;
    b.Header.biWidth = width;
    b.Header.biHeight = height;
    b.Header.biPlanes = 1;
    b.Header.biBitCount = bitCount;
    // Read before the palette is moved from on the next line; afterwards its size could no longer
    // be relied on.
    b.Header.biClrUsed = static_cast<std::uint32_t>(palette.size());
    b.Palette = std::move(palette);
    b.Bits = std::move(bits);
    return b;
}

// Hand-worked rows: bottom-up becomes top-down, an index beyond the colour table is opaque
// black, and grey weighs red, green and blue as documented.
TEST(PixelRows, HandWorkedRows) {
    struct Case {
        const char* name;
        PNGBITMAP bitmap;
        PixelFormat format;
        Bytes want;
    };
    // RGBQUAD lists blue, green, red, so entry 0 is red 30, green 20, blue 10. The reserved 0 must
    // not come out as alpha: the cases below expect 255.
    const std::vector<RGBQUAD> two = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    // The bits are stored rows, padding included. In the 1-bit case 0x40 is 0100 0000, so the
    // three pixels have indices 0, 1, 0. In the 4-bit case the high half of 0x10 comes first,
    // giving index 1 and then 0.
    const Case cases[] = {
        {"24-bit 1x2 to RGB, rows reversed",
         Bitmap(1, 2, 24, {1, 2, 3, 0, 4, 5, 6, 0}),
         PixelFormat::RGB8,
         {6, 5, 4, 3, 2, 1}},
        {"32-bit to RGBA keeps alpha",
         Bitmap(1, 1, 32, {1, 2, 3, 9}),
         PixelFormat::RGBA8,
         {3, 2, 1, 9}},
        {"24-bit to BGRA is opaque",
         Bitmap(1, 1, 24, {1, 2, 3, 0}),
         PixelFormat::BGRA8,
         {1, 2, 3, 255}},
        {"8-bit index beyond the table is opaque black",
         Bitmap(2, 1, 8, {1, 5, 0, 0}, two),
         PixelFormat::RGBA8,
         {60, 50, 40, 255, 0, 0, 0, 255}},
        {"1-bit, leftmost pixel in the high bit",
         Bitmap(3, 1, 1, {0x40, 0, 0, 0}, two),
         PixelFormat::BGRA8,
         {10, 20, 30, 255, 40, 50, 60, 255, 10, 20, 30, 255}},
        {"4-bit to grey through the table",
         Bitmap(2, 1, 4, {0x10, 0, 0, 0}, two),
         PixelFormat::Grey8,
         {GreyLevel(60, 50, 40), GreyLevel(30, 20, 10)}},
        {"grey of pure red, green and blue",
         Bitmap(3, 1, 24, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}),
         PixelFormat::Grey8,
         {54, 182, 18}},
    };
    for (const Case& c : cases) {
        // The buffer has exactly the wanted size, and the stride is that size over the height: 6 /
        // 2 = 3 in the first case, with no gap between rows. The division needs a positive height.
        Bytes got(c.want.size());
        ASSERT_TRUE(CopyPixels(c.bitmap, c.format, got, got.size() / c.bitmap.Header.biHeight))
            << c.name;
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// What a copy refuses, writing nothing; the tightest buffer it accepts.
TEST(PixelRows, RefusesWhatDoesNotFit) {
    // Three 24-bit pixels take 9 bytes, padded to 12, so two rows need all 24 bytes.
    const PNGBITMAP good = Bitmap(3, 2, 24, Bytes(24, 7));
    struct Case {
        const char* name;
        PNGBITMAP bitmap;
        std::size_t size;
        std::size_t stride;
        bool accepted;
    };
    // The last row needs no padding after it, hence 20 + 9 = 29 bytes. The huge stride is half the
    // range of size_t, so times the height of 2 it wraps to 0 and would seem to fit. In the bitmap
    // cases at the end, 64 bytes at stride 9 are ample for two 9-byte rows, leaving the bitmap
    // itself as the reason to refuse.
    const Case cases[] = {
        {"the tightest buffer: stride x (height - 1) + row", good, 20 + 9, 20, true},
        {"one byte short of it", good, 20 + 8, 20, false},
        {"a stride below the row", good, 64, 8, false},
        {"a stride so large its product wraps", good, 64, SIZE_MAX / 2 + 1, false},
        {"the empty bitmap", PNGBITMAP{}, 64, 9, false},
        {"a 16-bit bitmap", Bitmap(3, 2, 16, Bytes(24, 7)), 64, 9, false},
        {"bits shorter than the rows", Bitmap(3, 2, 24, Bytes(23, 7)), 64, 9, false},
        {"a negative height", Bitmap(3, -2, 24, Bytes(24, 7)), 64, 9, false},
    };
    for (const Case& c : cases) {
        Bytes rows(c.size, 0xEE);
        EXPECT_EQ(CopyPixels(c.bitmap, PixelFormat::RGB8, rows, c.stride), c.accepted) << c.name;
        if (!c.accepted) {
            // The untouched filler shows that a refusal comes before the first write.
            EXPECT_EQ(rows, Bytes(c.size, 0xEE)) << c.name;
        }
    }
}

} // namespace
} // namespace orvane
