// Blended drawing of 32-bit bitmaps: the blend values of drawing's own in-place blend in every
// kernel set, the capture-blend-paint sequence over the software device, widths and their row
// padding, positions partly and wholly outside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/geometry.h"
#include "base/kernel_set.h"
#include "platform/soft_device.h"
#include "render/draw.h"
#include "support/kernel_sets.h"
#include "support/scenes.h"

namespace orvane {
namespace {

using soft::MakePixel;
using soft::SurfaceDC;
using soft::SurfacePixels;
using test::Rgba;

// Blends one row of `device` channel values (3 per pixel) under `source` pixels (4 per pixel) in
// place with the kernels of `set`, as drawing does.
Bytes BlendedRow(KernelSet set, const Bytes& source, Bytes device) {
    // Source pixels take four bytes, so the width follows from the source alone. The device row
    // must carry the same number of pixels at three bytes each.
    const auto width = static_cast<std::int32_t>(source.size() / 4);
    const std::size_t stride = *CheckedRowStride(width, 24);
    // The row grows from its packed length to its stride, with 0xEE in the new bytes, so a kernel
    // that leaves the padding alone gives a row that differs from one padded with zeros. `device`
    // is a by-value copy, which lets callers pass the same row again for the next kernel set.
    device.resize(stride, 0xEE);
    BlendInPlace(set, source.data(), width, 1, stride, device.data());
    return device;
}

// One pixel at a time, with results small enough to check by hand. A row this short exercises the
// handling of pixels that do not fill a vector.
TEST(DrawBlend, WorkedValuesInEveryKernelSet) {
    struct Case {
        int alpha, device, source, result;
    };
    // The results agree with (source * alpha + device * (255 - alpha)) / 255. For alpha 128,
    // device 100 and source 200 that is (25600 + 12700) / 255, about 150.2, hence 150. Alphas 1
    // and 254 check that the values next to the extremes are not treated as fully clear or fully
    // opaque.
    const Case cases[] = {
        {128, 0, 255, 128}, {128, 255, 0, 127}, {128, 100, 200, 150},
        {1, 0, 255, 1},     {254, 0, 255, 254},
    };
    for (const KernelSet set : test::AvailableKernelSets()) {
        for (const Case& c : cases) {
            const auto d = static_cast<std::uint8_t>(c.device);
            const auto s = static_cast<std::uint8_t>(c.source);
            const Bytes row =
                BlendedRow(set, {s, s, s, static_cast<std::uint8_t>(c.alpha)}, {d, d, d});
            // The fourth byte is row padding, not alpha: one pixel of three bytes is padded to a
            // stride of four, and the blend must turn the 0xEE put there into 0.
            EXPECT_EQ(row, (Bytes{static_cast<std::uint8_t>(c.result),
                                  static_cast<std::uint8_t>(c.result),
                                  static_cast<std::uint8_t>(c.result), 0}))
                << KernelSetName(set) << " kernels, alpha " << c.alpha << ", device " << c.device
                << ", source " << c.source;
        }
    }
}

// Every alpha and device value, with a sample of sources (all of them at alpha 0 and 255, where
// the formula must give the device and the source), in rows long enough for every vector width.
TEST(DrawBlend, EveryValueMatchesTheFormulaInEveryKernelSet) {
    const std::vector<KernelSet> sets = test::AvailableKernelSets();
    for (int a = 0; a < 256; ++a) {
        // Step 15 divides 255 exactly, so the sampled sources still include both 0 and 255.
        const int step = (a == 0 || a == 255) ? 1 : 15;
        // One pixel for each pair of source and device value. (255 + step) / step counts the
        // sources with both ends included: 18 for step 15, giving 4608 pixels, and 256 for step 1,
        // giving 65536. It must agree with the loops below, which advance `p` once per pair and
        // index the buffers by it.
        const std::size_t pixels = 256 * static_cast<std::size_t>((255 + step) / step);
        Bytes source(4 * pixels);
        Bytes device(3 * pixels);
        Bytes want(*CheckedRowStride(static_cast<std::int64_t>(pixels), 24), 0);
        std::size_t p = 0;
        for (int s = 0; s < 256; s += step) {
            for (int d = 0; d < 256; ++d, ++p) {
                // The three channels get different values from the same `s` and `d`, so a kernel
                // that mixes up channels or shifts by a byte does not match by accident. Each
                // mapping is one-to-one, so with step 1 every channel still meets all 65536 pairs.
                const std::uint8_t src[] = {static_cast<std::uint8_t>(s),
                                            static_cast<std::uint8_t>(255 - s),
                                            static_cast<std::uint8_t>(s ^ 0x5A)};
                const std::uint8_t dev[] = {static_cast<std::uint8_t>(d),
                                            static_cast<std::uint8_t>(d ^ 0xA5),
                                            static_cast<std::uint8_t>(255 - d)};
                for (std::size_t k = 0; k < 3; ++k) {
                    source[4 * p + k] = src[k];
                    device[3 * p + k] = dev[k];
                    want[3 * p + k] =
                        test::FormulaBlend(dev[k], src[k], static_cast<std::uint8_t>(a));
                    if (a == 0 || a == 255) {
                        // This checks the reference formula itself, before the kernels are
                        // compared with it: alpha 0 must return the device value and alpha 255 the
                        // source value.
                        ASSERT_EQ(want[3 * p + k], a == 0 ? dev[k] : src[k]) << "at alpha " << a;
                    }
                }
                source[4 * p + 3] = static_cast<std::uint8_t>(a);
            }
        }
        for (const KernelSet set : sets) {
            ASSERT_EQ(BlendedRow(set, source, device), want)
                << KernelSetName(set) << " kernels, alpha " << a;
        }
    }
}

// Three rows are blended in a single call, so both the step from row to row and the end of each
// row are checked. Opaque pixels make the expected bytes equal to the source colours.
TEST(DrawBlend, RowsGetTheirPadBytesZeroedAndDoNotDriftInEveryKernelSet) {
    for (const KernelSet set : test::AvailableKernelSets()) {
        for (const std::int32_t width : {1, 4, 5, 37}) {
            const std::int32_t height = 3;
            const std::size_t stride = *CheckedRowStride(width, 24);
            if (width < 37) {
                // Rows are rounded up to a multiple of four bytes: 3 becomes 4, 12 stays 12 and 15
                // becomes 16. Width 4 is thus the case without padding.
                EXPECT_EQ(stride, width == 1 ? 4u : width == 4 ? 12u : 16u);
            }
            // The source: pixel i carries blue i, green 2i, red 3i and alpha 255.
            Bytes bits;
            // The counter runs on across rows instead of restarting, so a row read from the wrong
            // place in the source shows up as wrong values. The products wrap at 256: pixel 100
            // has red 300 - 256 = 44.
            for (std::int32_t i = 0; i < width * height; ++i) {
                bits.insert(bits.end(),
                            {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                             static_cast<std::uint8_t>(3 * i), 255});
            }
            Bytes pixels(stride * static_cast<std::size_t>(height), 0xEE);
            BlendInPlace(set, bits.data(), width, height, stride, pixels.data());
            for (std::int32_t r = 0; r < height; ++r) {
                for (std::size_t b = 0; b < stride; ++b) {
                    const std::size_t at = static_cast<std::size_t>(r) * stride + b;
                    const std::size_t c = b / 3;
                    // `r * width` counts source pixels, which have no row padding, while `at`
                    // above steps by the padded stride. For width 5, row 1, byte 7 the column is
                    // 2, the pixel is 7 and the channel is green, so 14 is expected.
                    const auto i =
                        static_cast<std::uint8_t>(static_cast<std::size_t>(r * width) + c);
                    // Bytes past the last pixel must be 0. For them `c` equals the width and `i`
                    // would name the next row's first pixel, so the padding test has to come
                    // first.
                    const std::uint8_t want = b >= 3 * static_cast<std::size_t>(width)
                                                  ? 0
                                                  : static_cast<std::uint8_t>(i * (1 + b % 3));
                    EXPECT_EQ(pixels[at], want) << KernelSetName(set) << " kernels, width " << width
                                                << " row " << r << " byte " << b;
                }
            }
        }
    }
}

// A source pattern with every kind of alpha: opaque, clear and in between.
Rgba Pattern(std::int32_t x, std::int32_t y) {
    // Moving down a row shifts the alpha index by three, so even an image one pixel wide meets
    // different alphas: its first rows get 0, 1, 200, 128 and 77.
    static const std::uint8_t alphas[] = {0, 255, 128, 1, 254, 77, 200};
    return Rgba{static_cast<std::uint8_t>(40 * x + 3), static_cast<std::uint8_t>(50 * y + 7),
                static_cast<std::uint8_t>(11 * (x + y)), alphas[(x + 3 * y) % 7]};
}

// Each placement starts from a fresh surface, and the expected picture is computed from the pixels
// read before drawing, so what lies outside the image is checked as well.
TEST(DrawBlend, OverEveryPlacementTheDeviceShowsTheFormulaBlend) {
    struct Case {
        std::int32_t width, height, x, y;
    };
    // The surface is 12 by 8, which decides what counts as outside: x = 12 or y = 8 is just past
    // the edge, and a width of 4 at x = -4 ends just before it. With the coordinate 2147483647,
    // adding the width does not fit in 32 bits, so clipping has to cope with that. The smallest
    // value is written as a subtraction because 2147483648 is not an `int` literal.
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
        // Counted after the surface and its device context exist, so equality after the draw means
        // that drawing released whatever it created.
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
    // The clear pixels still carry colours, so a blend that adds colour without weighting it by
    // alpha would change the surface.
    const auto clear = [](std::int32_t x, std::int32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 30), 255, static_cast<std::uint8_t>(y * 30), 0};
    };
    DrawBlended(dc.hdc(), 1, 1, test::Bitmap32(5, 3, clear));
    // This also keeps `before` valid for the second half: the surface is unchanged, so the same
    // snapshot describes what surrounds the opaque image.
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, before.pixels);

    const auto opaque = [](std::int32_t x, std::int32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 30), 17, static_cast<std::uint8_t>(y * 30), 255};
    };
    DrawBlended(dc.hdc(), 1, 1, test::Bitmap32(5, 3, opaque));
    const SurfacePixels after = test::ReadPixels(dc.hdc());
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 7; ++x) {
            // The 5 by 3 image at (1, 1) covers columns 1 to 5 and rows 1 to 3, leaving a border
            // of one pixel that must keep its old value. Surface pixel (3, 2) shows image pixel
            // (2, 1), so its channels are 60, 17 and 30.
            const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
            const soft::Pixel want = inside ? MakePixel(static_cast<std::uint8_t>((x - 1) * 30), 17,
                                                        static_cast<std::uint8_t>((y - 1) * 30))
                                            : before.At(x, y);
            EXPECT_EQ(after.At(x, y), want) << x << "," << y;
        }
    }
}

// The software device whose capture reads back only the first `lines` scan lines (the bottom
// rows of the image) and reports that many, as a capture that stops short does.
class ShortCapture final : public Device {
public:
    explicit ShortCapture(std::uint32_t lines) : lines_(lines) {}
    // Apart from `GetDIBits`, the overrides forward their arguments unchanged to the wrapped
    // device, so painting reaches the real surface and can be read back from it.
    gdi::HDC CreateCompatibleDC(gdi::HDC hdc) override { return gdi_.CreateCompatibleDC(hdc); }
    gdi::HBITMAP CreateCompatibleBitmap(gdi::HDC hdc, std::int32_t cx, std::int32_t cy) override {
        return gdi_.CreateCompatibleBitmap(hdc, cx, cy);
    }
    gdi::HGDIOBJ SelectObject(gdi::HDC hdc, gdi::HGDIOBJ h) override {
        return gdi_.SelectObject(hdc, h);
    }
    bool BitBlt(gdi::HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                gdi::HDC hdcSrc, std::int32_t x1, std::int32_t y1, std::uint32_t rop) override {
        return gdi_.BitBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, rop);
    }
    // The caller's line count is left unnamed and replaced by `lines_`, so the rest of the
    // caller's buffer is not written. With zero lines the wrapped device is not called at all,
    // leaving both the buffer and the bitmap header untouched, and 0 is returned as for a failed
    // capture.
    std::int32_t GetDIBits(gdi::HDC hdc, gdi::HBITMAP hbm, std::uint32_t start, std::uint32_t,
                           void* bits, gdi::BITMAPINFO* lpbmi, std::uint32_t usage) override {
        return lines_ == 0 ? 0 : gdi_.GetDIBits(hdc, hbm, start, lines_, bits, lpbmi, usage);
    }
    std::int32_t SetDIBitsToDevice(gdi::HDC hdc, std::int32_t xDest, std::int32_t yDest,
                                   std::uint32_t w, std::uint32_t h, std::int32_t xSrc,
                                   std::int32_t ySrc, std::uint32_t startScan, std::uint32_t cLines,
                                   const void* bits, const gdi::BITMAPINFO* lpbmi,
                                   std::uint32_t usage) override {
        return gdi_.SetDIBitsToDevice(hdc, xDest, yDest, w, h, xSrc, ySrc, startScan, cLines, bits,
                                      lpbmi, usage);
    }
    bool DeleteObject(gdi::HGDIOBJ ho) override { return gdi_.DeleteObject(ho); }
    bool DeleteDC(gdi::HDC hdc) override { return gdi_.DeleteDC(hdc); }

private:
    GdiDevice gdi_;
    std::uint32_t lines_;
};

TEST(DrawBlend, RowsTheCaptureDoesNotReportBlendOverBlack) {
    const std::int32_t width = 21; // past one run of sixteen pixels
    const std::int32_t height = 4;
    const std::int32_t x = 2;
    const std::int32_t y = 1;
    // From a capture that yields nothing to one that yields all four rows. In the last case no row
    // is blackened, and the result must equal an ordinary blend.
    for (const std::uint32_t lines : {0u, 1u, 3u, 4u}) {
        SurfaceDC dc(26, 6);
        ASSERT_TRUE(test::FillTestChecker(dc.hdc()));
        const SurfacePixels before = test::ReadPixels(dc.hdc());
        // What the device shows to the blend: black on the image's rows above the captured ones.
        SurfacePixels shown = before;
        // Captured lines count from the bottom, so the missing ones are the top `height - lines`
        // rows. With one line captured, image rows 0 to 2 are blended over black and row 3 over
        // the real surface.
        for (std::int32_t r = 0; r < height - static_cast<std::int32_t>(lines); ++r) {
            for (std::int32_t c = 0; c < width; ++c) {
                // The index is not clipped, so the image must lie wholly on the surface: columns 2
                // to 22 of 26 and rows 1 to 4 of 6.
                shown.pixels[static_cast<std::size_t>((y + r) * shown.width + x + c)] = 0;
            }
        }
        // A freed block of the capture's size, full of bytes that are not black, for the capture
        // buffer to be handed again.
        const std::size_t captureSize = *CheckedRowStride(width, 24) * height;
        auto* stale = static_cast<std::uint8_t*>(std::malloc(captureSize));
        ASSERT_NE(stale, nullptr);
        std::memset(stale, 0xEE, captureSize);
        std::free(stale);

        ShortCapture device(lines);
        DrawBlended(device, dc.hdc(), x, y, test::Bitmap32(width, height, Pattern));
        // The expectation blends over `shown`, not `before`. Stale 0xEE bytes in the uncaptured
        // rows would give brighter pixels than a blend over black wherever alpha is below 255.
        EXPECT_EQ(
            test::DescribeDifferences(test::ReadPixels(dc.hdc()),
                                      test::ExpectedBlend(shown, x, y, width, height, Pattern)),
            "")
            << lines << " of " << height << " lines captured";
    }
}

TEST(DrawBlend, AnUnusableTargetOrBitmapPaintsNothingAndLeavesNoObject) {
    SurfaceDC dc(4, 4);
    soft::Fill(dc.hdc(), MakePixel(9, 9, 9));
    // Taken while the surface is alive, and compared once after all four calls, so an object left
    // behind by any of them is noticed.
    const std::size_t live = soft::LiveObjects();
    const PNGBITMAP good = test::Bitmap32(2, 2, Pattern);
    DrawBlended(gdi::HDC{}, 0, 0, good); // a refused target: every call fails, nothing is left
    DrawBlended(static_cast<gdi::HDC>(0x77), 0, 0, good);
    PNGBITMAP shortBits = good;
    // The header still describes 2 by 2 pixels of four bytes, 16 in all, while 15 remain. Drawing
    // has to compare the two before reading the pixels.
    shortBits.Bits.pop_back(); // fewer bytes than the header needs
    DrawBlended(dc.hdc(), 0, 0, shortBits);
    DrawBlended(dc.hdc(), 0, 0, PNGBITMAP{});
    EXPECT_EQ(soft::LiveObjects(), live);
    // All 16 pixels of the 4 by 4 surface must still have the fill colour, which covers the two
    // calls that had a valid target but an unusable bitmap.
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, std::vector<soft::Pixel>(16, MakePixel(9, 9, 9)));
}

} // namespace
} // namespace orvane
