// The software device context: surfaces, device-independent bitmaps in and out, colour tables,
// clipping, memory contexts, handle checks and saving as BMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/kernel_set.h"
#include "platform/gdi.h"
#include "platform/soft_device.h"
#include "platform/soft_kernels.h"
#include "platform/soft_objects.h"
#include "support/png_writer.h"
#include "support/read_all.h"
#include "support/scenes.h"

namespace orvane {
namespace {

using gdi::HDC;
using soft::MakePixel;
using soft::Pixel;
using soft::SurfaceDC;
using soft::SurfacePixels;
using test::DibHeader;

constexpr Pixel kGround = MakePixel(0x11, 0x22, 0x33);

// A colour-information block on the heap at exactly its size, so that a read past it is caught.
std::unique_ptr<std::uint8_t[]> Block(const BITMAPINFOHEADER& h,
                                      const std::vector<RGBQUAD>& table) {
    auto block = std::make_unique<std::uint8_t[]>(40 + 4 * table.size());
    std::memcpy(block.get(), static_cast<const void*>(&h), 40);
    if (!table.empty()) {
        std::memcpy(block.get() + 40, static_cast<const void*>(table.data()), 4 * table.size());
    }
    return block;
}

std::int32_t Paint(HDC hdc, std::int32_t x, std::int32_t y, const BITMAPINFOHEADER& h,
                   const std::vector<RGBQUAD>& table, const Bytes& bits) {
    const auto block = Block(h, table);
    return gdi::SetDIBitsToDevice(hdc, x, y, static_cast<std::uint32_t>(h.biWidth),
                                  static_cast<std::uint32_t>(h.biHeight), 0, 0, 0,
                                  static_cast<std::uint32_t>(h.biHeight), bits.data(),
                                  gdi::ColorInfo(block.get()), gdi::DIB_RGB_COLORS);
}

TEST(SoftDevice, SurfacesStartBlackAndCountAsLiveObjects) {
    const std::size_t before = soft::LiveObjects();
    {
        SurfaceDC dc(3, 2);
        ASSERT_TRUE(dc);
        EXPECT_EQ(soft::LiveObjects(), before + 1);
        const SurfacePixels p = test::ReadPixels(dc.hdc());
        EXPECT_EQ(p.width, 3);
        EXPECT_EQ(p.height, 2);
        EXPECT_EQ(p.pixels, std::vector<Pixel>(6, 0));
    }
    EXPECT_EQ(soft::LiveObjects(), before);
    for (const auto& [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 5}, {5, -1}, {1 << 20, 1 << 20}}) {
        EXPECT_FALSE(gdi::IsHandle(soft::CreateSurfaceDC(w, h))) << w << "x" << h;
    }
    EXPECT_EQ(soft::LiveObjects(), before);
}

TEST(SoftDevice, TrueColourRowsPaintBottomUpAndIgnoreTheFourthByte) {
    SurfaceDC dc(2, 2);
    // Bottom row first: (blue, green, red) per pixel, rows padded to 8 bytes at 24 bits.
    const Bytes bits24 = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    EXPECT_EQ(Paint(dc.hdc(), 0, 0, DibHeader(2, 2, 24), {}, bits24), 2);
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels,
              (std::vector<Pixel>{MakePixel(9, 8, 7), MakePixel(12, 11, 10), MakePixel(3, 2, 1),
                                  MakePixel(6, 5, 4)}));

    const Bytes bits32 = {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 7, 8, 9, 0x00, 10, 11, 12, 0x7F};
    Paint(dc.hdc(), 0, 0, DibHeader(2, 2, 32), {}, bits32);
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels,
              (std::vector<Pixel>{MakePixel(9, 8, 7), MakePixel(12, 11, 10), MakePixel(3, 2, 1),
                                  MakePixel(6, 5, 4)}));
}

TEST(SoftDevice, IndexedRowsGoThroughTheColourTableAndOutOfTableIndicesPaintBlack) {
    const std::vector<RGBQUAD> table = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    const Pixel c0 = MakePixel(30, 20, 10), c1 = MakePixel(60, 50, 40), c2 = MakePixel(90, 80, 70);
    struct Case {
        std::uint16_t bits;
        std::int32_t width;
        std::uint32_t colorsUsed;
        std::size_t tableSize; // entries handed over
        Bytes row;
        std::vector<Pixel> expected;
    };
    const Case cases[] = {
        // 1 bit, leftmost pixel in the top bit; biClrUsed 0 reads two entries.
        {1, 10, 0, 2, {0b10110000, 0b01000000, 0, 0}, {c1, c0, c1, c1, c0, c0, c0, c0, c0, c1}},
        // 4 bits, high nibble first; index 2 and 15 lie beyond the two announced entries.
        {4, 5, 2, 2, {0x10, 0x2F, 0x10, 0}, {c1, c0, 0, 0, c1}},
        // 8 bits, three entries: indices 3 and 255 are black.
        {8, 5, 3, 3, {2, 1, 0, 3, 255, 0, 0, 0}, {c2, c1, c0, 0, 0}},
    };
    for (const Case& c : cases) {
        SurfaceDC dc(c.width, 1);
        soft::Fill(dc.hdc(), kGround);
        const std::vector<RGBQUAD> handed(table.begin(),
                                          table.begin() + static_cast<std::ptrdiff_t>(c.tableSize));
        EXPECT_EQ(Paint(dc.hdc(), 0, 0, DibHeader(c.width, 1, c.bits, c.colorsUsed), handed, c.row),
                  1);
        EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, c.expected) << c.bits << " bits";
    }
}

TEST(SoftDevice, PaintsAreClippedAtEveryEdge) {
    // A 3 x 2 image whose pixel (x, y) from the top-left is colour 1 + x + 3y, on a 4 x 3 surface.
    const Bytes bits = {4, 0, 0, 5, 0, 0, 6, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0};
    const std::pair<std::int32_t, std::int32_t> places[] = {
        {0, 0},
        {-1, 0},
        {-2, -1},
        {2, 0},
        {3, 2},
        {1, -1},
        {0, 2},
        {-3, 0},
        {4, 0},
        {0, 3},
        {0, -2},
        {-2147483647 - 1, 0},
        {2147483647, 2147483647},
    };
    for (const auto& [x, y] : places) {
        SurfaceDC dc(4, 3);
        soft::Fill(dc.hdc(), kGround);
        Paint(dc.hdc(), x, y, DibHeader(3, 2, 24), {}, bits);
        const SurfacePixels got = test::ReadPixels(dc.hdc());
        for (std::int32_t sy = 0; sy < 3; ++sy) {
            for (std::int32_t sx = 0; sx < 4; ++sx) {
                const std::int64_t ix = std::int64_t{sx} - x, iy = std::int64_t{sy} - y;
                const bool inside = ix >= 0 && ix < 3 && iy >= 0 && iy < 2;
                const Pixel want =
                    inside ? MakePixel(0, 0, static_cast<std::uint8_t>(1 + ix + 3 * iy)) : kGround;
                EXPECT_EQ(got.At(sx, sy), want)
                    << "at (" << x << "," << y << ") pixel " << sx << "," << sy;
            }
        }
    }
}

TEST(SoftDevice, SourceRectangleAndBandOfScanLines) {
    // A 2 x 4 image (8 bits, grey table); paint its rows 1 and 2 (from the bottom), columns 1..1,
    // handing over only scan lines 1 to 3.
    std::vector<RGBQUAD> grey(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        grey[static_cast<std::size_t>(i)] = {v, v, v, 0};
    }
    const Bytes band = {11, 12, 0, 0, 21, 22, 0, 0, 31, 32, 0, 0}; // scan lines 1, 2, 3
    SurfaceDC dc(3, 3);
    soft::Fill(dc.hdc(), kGround);
    const auto block = Block(DibHeader(2, 4, 8, 256), grey);
    EXPECT_EQ(gdi::SetDIBitsToDevice(dc.hdc(), 1, 0, 1, 2, 1, 1, 1, 3, band.data(),
                                     gdi::ColorInfo(block.get()), gdi::DIB_RGB_COLORS),
              2);
    const SurfacePixels got = test::ReadPixels(dc.hdc());
    EXPECT_EQ(got.At(1, 0), MakePixel(22, 22, 22)); // row 2 from the bottom is the top
    EXPECT_EQ(got.At(1, 1), MakePixel(12, 12, 12));
    EXPECT_EQ(got.At(1, 2), kGround);
    EXPECT_EQ(got.At(0, 0), kGround);
    EXPECT_EQ(got.At(2, 0), kGround);
}

TEST(SoftDevice, RefusedBitmapFormatsPaintNothing) {
    SurfaceDC dc(2, 2);
    soft::Fill(dc.hdc(), kGround);
    const Bytes bits(64, 0xFF);
    BITMAPINFOHEADER topDown = DibHeader(2, -2, 24);
    BITMAPINFOHEADER compressed = DibHeader(2, 2, 24);
    compressed.biCompression = 1;
    BITMAPINFOHEADER sixteen = DibHeader(2, 2, 16);
    BITMAPINFOHEADER wrongSize = DibHeader(2, 2, 24);
    wrongSize.biSize = 12;
    for (const BITMAPINFOHEADER& h :
         {topDown, compressed, sixteen, wrongSize, DibHeader(0, 2, 24)}) {
        const auto block = Block(h, {});
        EXPECT_EQ(gdi::SetDIBitsToDevice(dc.hdc(), 0, 0, 2, 2, 0, 0, 0, 2, bits.data(),
                                         gdi::ColorInfo(block.get()), gdi::DIB_RGB_COLORS),
                  0);
    }
    const auto block = Block(DibHeader(2, 2, 24), {});
    EXPECT_EQ(gdi::SetDIBitsToDevice(dc.hdc(), 0, 0, 2, 2, 0, 0, 0, 2, bits.data(),
                                     gdi::ColorInfo(block.get()), 1 /* palette indices */),
              0);
    EXPECT_EQ(test::ReadPixels(dc.hdc()).pixels, std::vector<Pixel>(4, kGround));
}

TEST(SoftDevice, CaptureThroughAMemoryContext) {
    SurfaceDC screen(4, 3);
    for (std::int32_t i = 0; i < 12; ++i) {
        soft::FillRect(screen.hdc(), i % 4, i / 4, 1, 1,
                       MakePixel(static_cast<std::uint8_t>(i), 1, 2));
    }
    const std::size_t before = soft::LiveObjects();
    const HDC memory = gdi::CreateCompatibleDC(screen.hdc());
    const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(screen.hdc(), 3, 2);
    ASSERT_TRUE(gdi::IsHandle(memory) && gdi::IsHandle(bitmap));
    EXPECT_EQ(soft::LiveObjects(), before + 2);
    const gdi::HGDIOBJ previous = gdi::SelectObject(memory, gdi::ToObject(bitmap));
    ASSERT_TRUE(gdi::IsHandle(previous));
    EXPECT_EQ(test::ReadPixels(memory).pixels,
              std::vector<Pixel>(6, 0)); // compatible bitmaps start black

    // From (2, 2): only the source pixels (2, 2) and (3, 2) exist; the rest stays black.
    EXPECT_TRUE(gdi::BitBlt(memory, 0, 0, 3, 2, screen.hdc(), 2, 2, gdi::SRCCOPY));
    EXPECT_EQ(test::ReadPixels(memory).pixels,
              (std::vector<Pixel>{MakePixel(10, 1, 2), MakePixel(11, 1, 2), 0, 0, 0, 0}));
    EXPECT_FALSE(gdi::BitBlt(memory, 0, 0, 3, 2, screen.hdc(), 0, 0, 0x00EE0086 /* OR */));

    // Read back as 24-bit bottom-up rows; the pad bytes are left as they were.
    gdi::BITMAPINFO info{DibHeader(3, 2, 24)};
    Bytes dib(24, 0xAA);
    EXPECT_EQ(gdi::GetDIBits(memory, bitmap, 0, 2, dib.data(), &info, gdi::DIB_RGB_COLORS), 2);
    EXPECT_EQ(dib, (Bytes{0, 0, 0,  0, 0, 0,  0, 0, 0, 0xAA, 0xAA, 0xAA, //
                          2, 1, 10, 2, 1, 11, 0, 0, 0, 0xAA, 0xAA, 0xAA}));

    EXPECT_FALSE(gdi::DeleteObject(gdi::ToObject(bitmap))); // still selected
    EXPECT_EQ(gdi::SelectObject(memory, previous), gdi::ToObject(bitmap));
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(bitmap)));
    EXPECT_TRUE(gdi::DeleteDC(memory));
    EXPECT_EQ(soft::LiveObjects(), before);
}

// A new compatible bitmap is black whichever operation touches it first, also when a copy
// covers only part of it or it is read before anything is drawn on it.
TEST(SoftDevice, CompatibleBitmapsAreBlackWhateverTouchesThemFirst) {
    SurfaceDC screen(2, 2);
    soft::Fill(screen.hdc(), MakePixel(9, 8, 7));
    const HDC memory = gdi::CreateCompatibleDC(screen.hdc());

    const gdi::HBITMAP partial = gdi::CreateCompatibleBitmap(screen.hdc(), 3, 2);
    const gdi::HGDIOBJ previous = gdi::SelectObject(memory, gdi::ToObject(partial));
    EXPECT_TRUE(gdi::BitBlt(memory, 1, 0, 2, 2, screen.hdc(), 0, 0, gdi::SRCCOPY));
    const Pixel s = MakePixel(9, 8, 7);
    EXPECT_EQ(test::ReadPixels(memory).pixels, (std::vector<Pixel>{0, s, s, 0, s, s}));

    const gdi::HBITMAP unread = gdi::CreateCompatibleBitmap(screen.hdc(), 2, 1);
    gdi::BITMAPINFO info{DibHeader(2, 1, 24)};
    Bytes dib(8, 0xAA);
    EXPECT_EQ(gdi::GetDIBits(memory, unread, 0, 1, dib.data(), &info, gdi::DIB_RGB_COLORS), 1);
    EXPECT_EQ(dib, (Bytes{0, 0, 0, 0, 0, 0, 0xAA, 0xAA}));

    const gdi::HBITMAP whole = gdi::CreateCompatibleBitmap(screen.hdc(), 2, 2);
    EXPECT_EQ(gdi::SelectObject(memory, gdi::ToObject(whole)), gdi::ToObject(partial));
    EXPECT_TRUE(gdi::BitBlt(memory, 0, 0, 2, 2, screen.hdc(), 0, 0, gdi::SRCCOPY));
    EXPECT_EQ(test::ReadPixels(memory).pixels, std::vector<Pixel>(4, s));

    gdi::SelectObject(memory, previous);
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(partial)));
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(unread)));
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(whole)));
    EXPECT_TRUE(gdi::DeleteDC(memory));
}

// A copy that covers a bitmap whole shows the source as it was at the copy, whatever happens to
// the source afterwards (changed by each operation that writes a surface, or released), and
// changes to the copy never reach the source.
TEST(SoftDevice, AWholeCopyKeepsWhatTheSourceShowedWhenItWasMade) {
    const auto original = [](std::int32_t x, std::int32_t y) {
        return MakePixel(static_cast<std::uint8_t>(10 * y + x), 0x40, 0x80);
    };
    const Pixel paint = MakePixel(0xEE, 0xDD, 0xCC);
    const Bytes bits24(16, 0x5A); // 2 x 2, bottom-up, 8 bytes a row

    struct Case {
        const char* name;
        std::function<bool(HDC source, HDC other)> change; // true: the source is gone after it
    };
    const std::vector<Case> cases = {
        {"nothing", [](HDC, HDC) { return false; }},
        {"FillRect", [&](HDC s, HDC) { return !soft::FillRect(s, 1, 1, 2, 1, paint); }},
        {"Fill", [&](HDC s, HDC) { return !soft::Fill(s, paint); }},
        {"FillChecker", [&](HDC s, HDC) { return !soft::FillChecker(s, 1, paint, 0); }},
        {"SetDIBitsToDevice",
         [&](HDC s, HDC) { return Paint(s, 1, 1, DibHeader(2, 2, 24), {}, bits24) != 2; }},
        {"BitBlt into it",
         [&](HDC s, HDC o) { return !gdi::BitBlt(s, 0, 0, 4, 3, o, 0, 0, gdi::SRCCOPY); }},
        {"ReleaseSurfaceDC", [](HDC s, HDC) { return soft::ReleaseSurfaceDC(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HDC source = soft::CreateSurfaceDC(4, 3);
        SurfaceDC other(4, 3);
        soft::Fill(other.hdc(), paint);
        for (std::int32_t i = 0; i < 12; ++i) {
            soft::FillRect(source, i % 4, i / 4, 1, 1, original(i % 4, i / 4));
        }
        const HDC memory = gdi::CreateCompatibleDC(source);
        const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(source, 3, 2);
        const gdi::HGDIOBJ previous = gdi::SelectObject(memory, gdi::ToObject(bitmap));
        ASSERT_TRUE(gdi::BitBlt(memory, 0, 0, 3, 2, source, 1, 1, gdi::SRCCOPY));
        const bool gone = c.change(source, other.hdc());

        // Read back as 24-bit rows (bottom-up), then as pixels.
        gdi::BITMAPINFO info{DibHeader(3, 2, 24)};
        Bytes dib(24, 0xAA);
        EXPECT_EQ(gdi::GetDIBits(memory, bitmap, 0, 2, dib.data(), &info, gdi::DIB_RGB_COLORS), 2);
        Bytes expectedDib;
        std::vector<Pixel> expected;
        for (std::int32_t y = 0; y < 2; ++y) {
            for (std::int32_t x = 0; x < 3; ++x) {
                expected.push_back(original(x + 1, y + 1));
                const Pixel p = original(x + 1, 2 - y);
                expectedDib.insert(expectedDib.end(),
                                   {soft::Blue(p), soft::Green(p), soft::Red(p)});
            }
            expectedDib.insert(expectedDib.end(), 3, 0xAA);
        }
        EXPECT_EQ(dib, expectedDib);
        EXPECT_EQ(test::ReadPixels(memory).pixels, expected);

        // A copy of the copy, and the copy written over: the source keeps its own pixels.
        if (!gone) {
            const std::vector<Pixel> before = test::ReadPixels(source).pixels;
            SurfaceDC second(3, 2);
            EXPECT_TRUE(gdi::BitBlt(second.hdc(), 0, 0, 3, 2, memory, 0, 0, gdi::SRCCOPY));
            EXPECT_EQ(test::ReadPixels(second.hdc()).pixels, expected);
            EXPECT_TRUE(soft::Fill(memory, 0));
            EXPECT_EQ(test::ReadPixels(source).pixels, before);
            EXPECT_TRUE(soft::ReleaseSurfaceDC(source));
        }
        gdi::SelectObject(memory, previous);
        EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(bitmap)));
        EXPECT_TRUE(gdi::DeleteDC(memory));
    }
}

// A copy of a bitmap keeps its pixels when the source bitmap is deleted, and a copy deleted
// unread leaves nothing behind.
TEST(SoftDevice, AWholeCopyOutlivesASourceBitmap) {
    SurfaceDC screen(3, 2);
    soft::FillChecker(screen.hdc(), 1, MakePixel(1, 2, 3), MakePixel(4, 5, 6));
    const std::vector<Pixel> shown = test::ReadPixels(screen.hdc()).pixels;
    const std::size_t live = soft::LiveObjects();
    const HDC first = gdi::CreateCompatibleDC(screen.hdc());
    const HDC second = gdi::CreateCompatibleDC(screen.hdc());
    const gdi::HBITMAP a = gdi::CreateCompatibleBitmap(screen.hdc(), 3, 2);
    const gdi::HBITMAP b = gdi::CreateCompatibleBitmap(screen.hdc(), 3, 2);
    const gdi::HBITMAP unread = gdi::CreateCompatibleBitmap(screen.hdc(), 3, 2);
    const gdi::HGDIOBJ stock = gdi::SelectObject(first, gdi::ToObject(a));
    gdi::SelectObject(second, gdi::ToObject(b));
    ASSERT_TRUE(gdi::BitBlt(first, 0, 0, 3, 2, screen.hdc(), 0, 0, gdi::SRCCOPY));
    ASSERT_TRUE(gdi::BitBlt(second, 0, 0, 3, 2, first, 0, 0, gdi::SRCCOPY));
    {
        // The whole copies are views, not copied pixels.
        const auto lock = soft::detail::Lock();
        auto& table = soft::detail::TheTable();
        EXPECT_EQ(table.FindBitmap(static_cast<std::uintptr_t>(b))->surface.source,
                  &table.FindBitmap(static_cast<std::uintptr_t>(a))->surface);
    }
    gdi::SelectObject(first, gdi::ToObject(unread));
    ASSERT_TRUE(gdi::BitBlt(first, 0, 0, 3, 2, second, 0, 0, gdi::SRCCOPY));
    gdi::SelectObject(first, stock);
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(unread)));
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(a)));
    EXPECT_TRUE(soft::Fill(screen.hdc(), 0));
    EXPECT_EQ(test::ReadPixels(second).pixels, shown);
    gdi::SelectObject(second, stock);
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(b)));
    EXPECT_TRUE(gdi::DeleteDC(first));
    EXPECT_TRUE(gdi::DeleteDC(second));
    EXPECT_EQ(soft::LiveObjects(), live);
}

// The pixels the last paint onto the surface of `hdc` stored around the caches.
std::int64_t StreamedPixels(HDC hdc) {
    const auto lock = soft::detail::Lock();
    return soft::detail::TheTable().FindDc(static_cast<std::uintptr_t>(hdc))->own.streamedPixels;
}

// A paint of a large area streams its stores, one of a small area does not, and both paint the
// same pixels: the large paint whole against the same rows painted in bands of 64 scan lines.
TEST(SoftDevice, LargePaintsStreamTheirStoresAndPaintTheSamePixels) {
    // Just above the area that streams, with rows that start off a cache line.
    constexpr std::int32_t kWidth = 1030;
    constexpr std::int32_t kHeight = 1019;
    static_assert(std::int64_t{kWidth} * kHeight >= soft::kStreamedPaintPixels);
    static_assert(std::int64_t{kWidth} * 64 < soft::kStreamedPaintPixels);
    const KernelSet set = ChooseKernelSet();
    for (const std::uint16_t bits : {1, 24, 32}) {
        const BITMAPINFOHEADER h = DibHeader(kWidth, kHeight, bits);
        const std::size_t stride = (std::size_t{kWidth} * bits + 31) / 32 * 4;
        Bytes dib(stride * kHeight);
        std::uint32_t seed = 7;
        for (std::uint8_t& b : dib) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        const std::vector<RGBQUAD> table = {{1, 2, 3, 0}, {250, 240, 230, 0}};
        const std::vector<RGBQUAD> colors = bits == 1 ? table : std::vector<RGBQUAD>{};
        const auto block = Block(h, colors);
        SurfaceDC whole(kWidth, kHeight);
        SurfaceDC bands(kWidth, kHeight);
        ASSERT_TRUE(whole && bands);
        EXPECT_EQ(Paint(whole.hdc(), 0, 0, h, colors, dib), kHeight);
        for (std::int32_t first = 0; first < kHeight; first += 64) {
            const auto lines = static_cast<std::uint32_t>(std::min(64, kHeight - first));
            gdi::SetDIBitsToDevice(bands.hdc(), 0, 0, kWidth, kHeight, 0, 0,
                                   static_cast<std::uint32_t>(first), lines,
                                   dib.data() + stride * static_cast<std::size_t>(first),
                                   gdi::ColorInfo(block.get()), gdi::DIB_RGB_COLORS);
            EXPECT_EQ(StreamedPixels(bands.hdc()), 0) << bits << " bits, band " << first;
        }
        EXPECT_EQ(test::ReadPixels(whole.hdc()).pixels, test::ReadPixels(bands.hdc()).pixels)
            << bits << " bits";
        // Every vector set streams 1- and 32-bit rows, those with byte shuffles 24-bit rows too;
        // 1-bit rows stream where their pixel 8 lies on a 16-byte boundary, here every other one.
        const bool streams = set != KernelSet::Scalar && (bits != 24 || set != KernelSet::SSE2);
        const std::int64_t area = std::int64_t{kWidth} * kHeight;
        if (streams) {
            EXPECT_GT(StreamedPixels(whole.hdc()), area / 3) << bits << " bits";
        } else {
            EXPECT_EQ(StreamedPixels(whole.hdc()), 0) << bits << " bits";
        }
    }
}

TEST(SoftDevice, StaleAndForeignHandlesAreRefused) {
    SurfaceDC screen(2, 2);
    const std::size_t before = soft::LiveObjects();
    const HDC memory = gdi::CreateCompatibleDC(screen.hdc());
    const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(screen.hdc(), 2, 2);
    const gdi::HBITMAP other = gdi::CreateCompatibleBitmap(screen.hdc(), 1, 1);
    const HDC second = gdi::CreateCompatibleDC(HDC{});
    ASSERT_TRUE(gdi::IsHandle(second));

    // A bitmap is selected into one context at a time; host surfaces take no selection.
    ASSERT_TRUE(gdi::IsHandle(gdi::SelectObject(memory, gdi::ToObject(bitmap))));
    EXPECT_FALSE(gdi::IsHandle(gdi::SelectObject(second, gdi::ToObject(bitmap))));
    EXPECT_FALSE(gdi::IsHandle(gdi::SelectObject(screen.hdc(), gdi::ToObject(other))));
    // A host surface is not freed by DeleteDC, nor a memory context by ReleaseSurfaceDC.
    EXPECT_FALSE(gdi::DeleteDC(screen.hdc()));
    EXPECT_FALSE(soft::ReleaseSurfaceDC(memory));

    // Handles of the wrong kind, and values never handed out.
    const auto asDc = static_cast<HDC>(static_cast<std::uintptr_t>(bitmap));
    const auto asObject = static_cast<gdi::HGDIOBJ>(static_cast<std::uintptr_t>(memory));
    const gdi::BITMAPINFO info{DibHeader(1, 1, 24)};
    const Bytes pixel = {1, 2, 3, 0};
    for (const HDC bad : {asDc, static_cast<HDC>(0x12345), static_cast<HDC>(~std::uintptr_t{0})}) {
        EXPECT_FALSE(gdi::IsHandle(gdi::CreateCompatibleDC(bad)));
        EXPECT_FALSE(gdi::IsHandle(gdi::CreateCompatibleBitmap(bad, 1, 1)));
        EXPECT_FALSE(gdi::BitBlt(bad, 0, 0, 1, 1, screen.hdc(), 0, 0, gdi::SRCCOPY));
        EXPECT_FALSE(gdi::BitBlt(memory, 0, 0, 1, 1, bad, 0, 0, gdi::SRCCOPY));
        EXPECT_EQ(gdi::SetDIBitsToDevice(bad, 0, 0, 1, 1, 0, 0, 0, 1, pixel.data(), &info,
                                         gdi::DIB_RGB_COLORS),
                  0);
        EXPECT_FALSE(gdi::DeleteDC(bad));
        EXPECT_FALSE(gdi::IsHandle(gdi::SelectObject(bad, gdi::ToObject(other))));
        EXPECT_FALSE(soft::ReleaseSurfaceDC(bad));
        EXPECT_FALSE(soft::Fill(bad, 0));
    }
    EXPECT_FALSE(gdi::DeleteObject(asObject));
    EXPECT_FALSE(gdi::IsHandle(gdi::SelectObject(memory, asObject)));

    // Freed handles are stale: refused, never reused.
    gdi::SelectObject(second, gdi::ToObject(other));
    ASSERT_TRUE(gdi::DeleteDC(second));
    ASSERT_TRUE(gdi::DeleteObject(gdi::ToObject(other)));
    EXPECT_FALSE(gdi::DeleteDC(second));
    EXPECT_FALSE(gdi::DeleteObject(gdi::ToObject(other)));
    EXPECT_FALSE(gdi::IsHandle(gdi::SelectObject(memory, gdi::ToObject(other))));
    gdi::BITMAPINFO out{DibHeader(1, 1, 24)};
    Bytes dib(4, 0);
    EXPECT_EQ(gdi::GetDIBits(memory, other, 0, 1, dib.data(), &out, gdi::DIB_RGB_COLORS), 0);
    EXPECT_EQ(gdi::GetDIBits(second, bitmap, 0, 1, dib.data(), &out, gdi::DIB_RGB_COLORS), 0);

    // Deleting a context unselects its bitmap, which then can be freed.
    ASSERT_TRUE(gdi::DeleteDC(memory));
    EXPECT_TRUE(gdi::DeleteObject(gdi::ToObject(bitmap)));
    EXPECT_EQ(soft::LiveObjects(), before);
}

TEST(SoftDevice, SavesA24BitBmpWholeOrNotAtAll) {
    test::TempDir dir;
    SurfaceDC dc(5, 3);
    soft::Fill(dc.hdc(), kGround);
    soft::FillRect(dc.hdc(), 4, 0, 5, 1, MakePixel(1, 2, 3));  // top-right, clipped at the edge
    soft::FillRect(dc.hdc(), -2, 2, 3, 7, MakePixel(4, 5, 6)); // bottom-left
    ASSERT_TRUE(soft::SaveBmp(dc.hdc(), (dir / "out.bmp").string()));
    EXPECT_EQ(std::filesystem::file_size(dir / "out.bmp"), 54u + 16u * 3u);
    const test::BmpFile f = test::ReadBmpFile(dir / "out.bmp");
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.offset, 54);
    EXPECT_EQ(f.pixels.width, 5);
    EXPECT_EQ(f.pixels.height, 3);
    EXPECT_EQ(f.pixels.pixels, test::ReadPixels(dc.hdc()).pixels);
    EXPECT_EQ(f.pixels.At(4, 0), MakePixel(1, 2, 3));
    EXPECT_EQ(f.pixels.At(0, 2), MakePixel(4, 5, 6));
    // The two headers, byte for byte: file size 102, rows at 54; 40 bytes, 5 x 3, one plane,
    // 24 bits, uncompressed, 48 bytes of rows, 2835 pixels a metre both ways, no colour table.
    const Bytes file = test::ReadAll(dir / "out.bmp");
    // clang-format off
    const Bytes headers = {
        'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
        40, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0,
        0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // info header
    };
    // clang-format on
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), headers);

    // Failures leave nothing behind: no file, no temporary beside it, an old file untouched.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_FALSE(soft::SaveBmp(dc.hdc(), (dir / "missing" / "out.bmp").string()));
    EXPECT_FALSE(soft::SaveBmp(dc.hdc(), (dir / "taken").string()));
    EXPECT_FALSE(soft::SaveBmp(HDC{}, (dir / "out.bmp").string()));
    EXPECT_EQ(test::ReadBmpFile(dir / "out.bmp").pixels.pixels, f.pixels.pixels);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.bmp", "taken"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "taken"));
}

} // namespace
} // namespace orvane
