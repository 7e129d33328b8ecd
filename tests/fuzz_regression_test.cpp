// Inputs that the fuzz targets once stopped on, each as a small fixture built in code.
#include <gtest/gtest.h>

#include "platform/soft_device.h"
#include "support/load_fixture.h"

namespace orvane {
namespace {

using test::PngWriter;

// The decode target stopped on a 1-bit palette image whose PLTE held far more entries than two
// (a store built directly; through a load, a ChunkFound listener can do the same after the PLTE
// rule has passed). Every entry becomes a colour-table entry and biClrUsed counts them all;
// drawing reads only the entries that 1-bit indices reach and paints the right colours.
TEST(FuzzRegression, PaletteLongerThanItsBitDepthAllows) {
    const Bytes file = PngWriter()
                           .Ihdr(2, 1, 1, 3)
                           .Chunk("PLTE", {255, 0, 0, 0, 0, 255})
                           .Idat(test::Deflate(test::Scanlines({{0x40}}))) // indices 0, 1
                           .Iend()
                           .bytes();
    cPNG png;
    test::EventRecorder recorder;
    recorder.onChunk = [](std::string& name, std::int32_t& length, Bytes& data, std::int32_t&) {
        if (name == "PLTE") {
            data.resize(3 * 1000, 7);
            length = static_cast<std::int32_t>(data.size());
        }
    };
    ASSERT_EQ(test::LoadBytes(png, file, recorder).result, pngeSucceeded);
    const PNGBITMAP& bitmap = png.Bitmap();
    EXPECT_EQ(bitmap.Header.biBitCount, 1);
    EXPECT_EQ(bitmap.Palette.size(), 1000u);
    EXPECT_EQ(bitmap.Header.biClrUsed, 1000u);

    const soft::SurfaceDC device(4, 2);
    ASSERT_TRUE(device);
    png.DrawToDC(device.hdc(), 1, 0);
    soft::SurfacePixels pixels;
    ASSERT_TRUE(soft::ReadSurface(device.hdc(), pixels));
    EXPECT_EQ(pixels.At(1, 0), soft::MakePixel(255, 0, 0));
    EXPECT_EQ(pixels.At(2, 0), soft::MakePixel(0, 0, 255));
    EXPECT_EQ(pixels.At(0, 0), soft::MakePixel(0, 0, 0));
    EXPECT_EQ(pixels.At(3, 0), soft::MakePixel(0, 0, 0));
}

} // namespace
} // namespace orvane
