// The conversation of both draw paths with the device context: which calls, in which order, with
// which arguments, recorded by a device that passes every call on to the software device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/soft_device.h"
#include "render/draw.h"
#include "support/recording_device.h"
#include "support/scenes.h"

namespace orvane {
namespace {

using Calls = std::vector<std::string>;
using soft::SurfaceDC;
using test::DibHeader;
using test::RecordingDevice;

// A plain bitmap is painted with one call: the whole image at the position, from its bits as
// held, with the colour block of its header.
TEST(DrawCalls, APlainBitmapIsOneSetDIBitsToDevice) {
    struct Case {
        const char* name;
        std::uint16_t bitCount;
        std::uint32_t colours;
        std::int32_t x, y;
    };
    const Case cases[] = {
        {"1-bit at the origin", 1, 2, 0, 0},
        {"4-bit inside", 4, 16, 5, 7},
        {"8-bit partly off the top-left", 8, 3, -2, -1},
        {"24-bit partly off the bottom-right", 24, 0, 14, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PNGBITMAP bitmap;
        bitmap.Header = DibHeader(3, 2, c.bitCount, c.colours);
        bitmap.Palette.assign(c.colours, RGBQUAD{10, 20, 30, 0});
        bitmap.Bits.assign(static_cast<std::size_t>((3 * c.bitCount + 31) / 32 * 4 * 2), 0x5A);
        SurfaceDC dc(16, 16);
        RecordingDevice device;
        device.Name(dc.hdc(), "target");
        device.Name(bitmap.Bits.data(), "Bits");
        DrawPlain(device, dc.hdc(), c.x, c.y, bitmap);
        const std::string block = "block1 [3 x 2, " + std::to_string(c.bitCount) + " bits, " +
                                  std::to_string(c.colours) + " colours]";
        EXPECT_EQ(device.Calls(), (Calls{"SetDIBitsToDevice(target, " + std::to_string(c.x) + ", " +
                                         std::to_string(c.y) + ", 3, 2, 0, 0, 0, 2, Bits, " +
                                         block + ", DIB_RGB_COLORS) -> 2"}));
    }
}

// A 32-bit bitmap: a memory context and a bitmap compatible with the target, the bitmap
// selected, the area under the image copied into it and read back as 24-bit rows while it is
// still selected, the context's own bitmap selected again before the objects are freed, and the
// blended rows painted last from the same buffer and colour block the read filled.
TEST(DrawCalls, ABlendedBitmapCapturesReadsBackFreesThenPaints) {
    const PNGBITMAP bitmap = test::Bitmap32(3, 2, [](std::int32_t x, std::int32_t y) {
        return test::Rgba{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(90 * y), 200,
                          static_cast<std::uint8_t>(60 + 50 * x)};
    });
    SurfaceDC dc(16, 16);
    SurfaceDC plain(16, 16);
    for (const gdi::HDC hdc : {dc.hdc(), plain.hdc()}) {
        ASSERT_TRUE(test::FillTestChecker(hdc));
    }
    const std::size_t live = soft::LiveObjects();
    RecordingDevice device;
    device.Name(dc.hdc(), "target");
    DrawBlended(device, dc.hdc(), 5, 7, bitmap);
    EXPECT_EQ(device.Calls(), (Calls{
                                  "CreateCompatibleDC(target) -> memory1",
                                  "CreateCompatibleBitmap(target, 3, 2) -> bitmap1",
                                  "SelectObject(memory1, bitmap1) -> object1",
                                  "BitBlt(memory1, 0, 0, 3, 2, target, 5, 7, SRCCOPY) -> true",
                                  "GetDIBits(memory1, bitmap1, 0, 2, buffer1, block1 [3 x 2, 24 "
                                  "bits, 0 colours], DIB_RGB_COLORS) -> 2",
                                  "SelectObject(memory1, object1) -> bitmap1",
                                  "DeleteObject(bitmap1) -> true",
                                  "DeleteDC(memory1) -> true",
                                  "SetDIBitsToDevice(target, 5, 7, 3, 2, 0, 0, 0, 2, buffer1, "
                                  "block1 [3 x 2, 24 bits, 0 colours], DIB_RGB_COLORS) -> 2",
                              }));
    EXPECT_EQ(soft::LiveObjects(), live);

    // The recorder changes nothing on the way: the same draw straight to the device paints the
    // same pixels.
    DrawBlended(plain.hdc(), 5, 7, bitmap);
    EXPECT_EQ(test::DescribeDifferences(test::ReadPixels(dc.hdc()), test::ReadPixels(plain.hdc())),
              "");
}

// Bitmaps that paint nothing do not touch the device at all.
TEST(DrawCalls, NothingToPaintMakesNoCall) {
    PNGBITMAP shortPlain;
    shortPlain.Header = DibHeader(3, 3, 24);
    shortPlain.Bits = Bytes(12 * 3 - 1, 0);
    PNGBITMAP shortBlended = test::Bitmap32(2, 2, [](std::int32_t, std::int32_t) {
        return test::Rgba{1, 2, 3, 128};
    });
    shortBlended.Bits.pop_back();
    SurfaceDC dc(4, 4);
    RecordingDevice device;
    DrawPlain(device, dc.hdc(), 0, 0, PNGBITMAP{});
    DrawPlain(device, dc.hdc(), 0, 0, shortPlain);
    DrawBlended(device, dc.hdc(), 0, 0, PNGBITMAP{});
    DrawBlended(device, dc.hdc(), 0, 0, shortBlended);
    EXPECT_EQ(device.Calls(), Calls{});
}

} // namespace
} // namespace orvane
