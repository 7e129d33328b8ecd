// Every decoded file of the PNG suite drawn over a solid and a checkerboard background: the
// device shows, pixel for pixel, libpng's decode blended over the background by the formula.
#include <gtest/gtest.h>

#include "image/cpng.h"
#include "platform/soft_device.h"
#include "support/reference_decoder.h"
#include "support/scenes.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

using test::Rgba;

TEST(DrawSuite, EveryDecodedFileOverSolidAndCheckerboard) {
    int drawn = 0;
    for (const auto& path : test::SuiteFiles()) {
        const test::ReferenceImage reference = test::ReferenceDecode(path);
        if (!reference.decodable) {
            continue;
        }
        cPNG png;
        std::optional<PNGErrorContants> result;
        try {
            result = png.LoadFile(path.string());
        } catch (const LoadError&) {
        }
        if (result != pngeSucceeded) {
            continue; // a file the loading rules refuse (the conformance test says which)
        }
        const PNGBITMAP& ref = reference.bitmap;
        const std::int32_t width = ref.Header.biWidth;
        const std::int32_t height = ref.Header.biHeight;
        const auto pixel = [&ref](std::int32_t x, std::int32_t y) {
            return test::PixelOf(ref, x, y);
        };
        for (const bool checker : {false, true}) {
            // A margin on every side, and the image placed off-centre.
            soft::SurfaceDC dc(width + 7, height + 5);
            ASSERT_TRUE(dc);
            if (checker) {
                test::FillTestChecker(dc.hdc());
            } else {
                soft::Fill(dc.hdc(), soft::MakePixel(0x30, 0x90, 0xE0));
            }
            soft::SurfacePixels background;
            ASSERT_TRUE(soft::ReadSurface(dc.hdc(), background));
            const std::size_t live = soft::LiveObjects();
            png.DrawToDC(dc.hdc(), 4, 2);
            EXPECT_EQ(soft::LiveObjects(), live) << path.filename();
            soft::SurfacePixels got;
            ASSERT_TRUE(soft::ReadSurface(dc.hdc(), got));
            const auto expected = test::ExpectedBlend(background, 4, 2, width, height, pixel);
            EXPECT_EQ(test::DescribeDifferences(got, expected), "")
                << path.filename() << (checker ? " over the checkerboard" : " over solid");
        }
        ++drawn;
    }
    EXPECT_GT(drawn, 0) << "no suite file was drawn";
}

} // namespace
} // namespace orvane
