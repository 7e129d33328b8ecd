// Blended drawing of 32-bit bitmaps: the blend values, the capture-blend-paint sequence over
// the software device, widths and their row padding, positions partly and wholly outside.
#include <gtest/gtest.h>

#include <vector>

#include "platform/soft_device.h"
#include "render/draw.h"
#include "render/sizes.h"
#include "support/scenes.h"

namespace orvane {
namespace {

using soft::MakePixel;
using soft::SurfaceDC;
using soft::SurfacePixels;
using test::Rgba;

TEST(DrawBlend, WorkedValues) {
    struct Case {
        int alpha, device, source, result;
    };
    const Case cases[] = {
        {128, 0, 255, 128}, {128, 255, 0, 127}, {128, 100, 200, 150},
        {1, 0, 255, 1},     {254, 0, 255, 254},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Blend(static_cast<std::uint8_t>(c.device), static_cast<std::uint8_t>(c.source),
                        static_cast<std::uint8_t>(c.alpha)),
                  c.result)
            << "alpha " << c.alpha << ", device " << c.device << ", source " << c.source;
    }
}

TEST(DrawBlend, EveryValueMatchesTheFormulaShortcutsIncluded) {
    for (int a = 0; a < 256; ++a) {
        for (int d = 0; d < 256; ++d) {
            for (int s = 0; s < 256; s += (a == 0 || a == 255) ? 1 : 15) {
                const auto d8 = static_cast<std::uint8_t>(d), s8 = static_cast<std::uint8_t>(s),
                           a8 = static_cast<std::uint8_t>(a);
                ASSERT_EQ(Blend(d8, s8, a8), test::FormulaBlend(d8, s8, a8))
                    << a << " " << d << " " << s;
            }
        }
    }
}

TEST(DrawBlend, RowsKeepTheirPadBytesAtZeroAndDoNotDrift) {
    for (const std::int32_t width : {1, 4, 5}) {
        const std::int32_t height = 3;
        const std::int64_t stride = RowBytes(width, 24);
        EXPECT_EQ(stride, width == 1 ? 4 : width == 4 ? 12 : 16);
        // The source: pixel i carries blue i, green 2i, red 3i and alpha 255.
        Bytes bits;
        for (std::int32_t i = 0; i < width * height; ++i) {
            bits.insert(bits.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                                     static_cast<std::uint8_t>(3 * i), 255});
        }
        const Bytes capture(static_cast<std::size_t>(stride * height), 0xEE);
        Bytes output(capture.size(), 0);
        BlendRows(bits.data(), width, height, stride, capture.data(), output.data());
        for (std::int32_t r = 0; r < height; ++r) {
            for (std::int64_t b = 0; b < stride; ++b) {
                const auto at = static_cast<std::size_t>(r * stride + b);
                const std::int64_t c = b / 3;
                const auto i = static_cast<std::uint8_t>(r * width + c);
                const std::uint8_t want =
                    b >= 3 * width ? 0 : static_cast<std::uint8_t>(i * (1 + b % 3));
                EXPECT_EQ(output[at], want) << "width " << width << " row " << r << " byte " << b;
            }
        }
    }
}

// A source pattern with every kind of alpha: opaque, clear and in between.
Rgba Pattern(std::int32_t x, std::int32_t y) {
    static const std::uint8_t alphas[] = {0, 255, 128, 1, 254, 77, 200};
    return Rgba{static_cast<std::uint8_t>(40 * x + 3), static_cast<std::uint8_t>(50 * y + 7),
                static_cast<std::uint8_t>(11 * (x + y)), alphas[(x + 3 * y) % 7]};
}

TEST(DrawBlend, OverEveryPlacementTheDeviceShowsTheFormulaBlend) {
    struct Case {
        std::int32_t width, height, x, y;
    };
    const Case cases[] = {
        {1, 3, 2, 1},
        {4, 2, 0, 0},
        {5, 4, 3, 2}, // inside, widths 1, 4 and 5
        {5, 3, -2, -1},
        {4, 4, 9, 6},
        {1, 5, 11, -2}, // partly outside, at each corner
        {5, 2, 4, 7},
        {4, 3, -3, 5},   // partly outside, over an edge
        {13, 9, -1, -1}, // over the whole surface
        {5, 3, 12, 0},
        {4, 2, -4, 0},
        {3, 3, 0, 8},
        {2, 2, -5, -5}, // wholly outside
        {4, 2, 2147483647, 2147483647},
        {4, 2, -2147483647 - 1, 0},
    };
    for (const Case& c : cases) {
        SurfaceDC dc(12, 8);
        ASSERT_TRUE(test::FillTestChecker(dc.hdc()));
        soft::FillRect(dc.hdc(), 3, 2, 5, 3, MakePixel(100, 30, 250));
        const SurfacePixels before = test::ReadPixels(dc.hdc());
        const PNGBITMAP bitmap = test::Bitmap32(c.width, c.height, Pattern);
        const std::size_t live = soft::LiveObjects();
        DrawBlended(dc.hdc(), c.x, c.y, bitmap);
        EXPECT_EQ(soft::LiveObjects(), live);
        const SurfacePixels expected =
            test::ExpectedBlend(before, c.x, c.y, c.width, c.height, Pattern);
        EXPECT_EQ(test::DescribeDifferences(test::ReadPixels(dc.hdc()), expected), "")
            << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST(DrawBlend, OpaqueImagesPaintThemselvesAndClearOnesPaintBackTheDevice) {
    SurfaceDC dc(7, 5);
    test::FillTestChecker(dc.hdc());
    soft::FillRect(dc.hdc(), 0, 0, 3, 2, MakePixel(1, 2, 3));
    const SurfacePixels before = test::ReadPixels(dc.hdc());
    const auto clear = [](std::int32_t x, std::int32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 30), 255, static_cast<std::uint8_t>(y * 30), 0};
    };
    DrawBlended(dc.hdc(), 1, 1, test::Bitmap32(5, 3, clear));
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, before.pixels);

    const auto opaque = [](std::int32_t x, std::int32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 30), 17, static_cast<std::uint8_t>(y * 30), 255};
    };
    DrawBlended(dc.hdc(), 1, 1, test::Bitmap32(5, 3, opaque));
    const SurfacePixels after = test::ReadPixels(dc.hdc());
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 7; ++x) {
            const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
            const soft::Pixel want = inside ? MakePixel(static_cast<std::uint8_t>((x - 1) * 30), 17,
                                                        static_cast<std::uint8_t>((y - 1) * 30))
                                            : before.At(x, y);
            EXPECT_EQ(after.At(x, y), want) << x << "," << y;
        }
    }
}

TEST(DrawBlend, AnUnusableTargetOrBitmapPaintsNothingAndLeavesNoObject) {
    SurfaceDC dc(4, 4);
    soft::Fill(dc.hdc(), MakePixel(9, 9, 9));
    const std::size_t live = soft::LiveObjects();
    const PNGBITMAP good = test::Bitmap32(2, 2, Pattern);
    DrawBlended(gdi::HDC{}, 0, 0, good); // a refused target: every call fails, nothing is left
    DrawBlended(static_cast<gdi::HDC>(0x77), 0, 0, good);
    PNGBITMAP shortBits = good;
    shortBits.Bits.pop_back(); // fewer bytes than the header needs
    DrawBlended(dc.hdc(), 0, 0, shortBits);
    DrawBlended(dc.hdc(), 0, 0, PNGBITMAP{});
    EXPECT_EQ(soft::LiveObjects(), live);
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, std::vector<soft::Pixel>(16, MakePixel(9, 9, 9)));
}

} // namespace
} // namespace orvane
