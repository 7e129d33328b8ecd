// Every file of the PNG suite drawn over a solid and a checkerboard background: for each decoded
// file the device shows, pixel for pixel, libpng's decode blended over the background by the
// formula; every other file leaves the background as it was.
#include <gtest/gtest.h>

#include "image/cpng.h"
#include "platform/soft_device.h"
#include "support/case_name.h"
#include "support/reference_decoder.h"
#include "support/scenes.h"
#include "support/suite_dir.h"

namespace orvane {
namespace {

class DrawSuite : public testing::TestWithParam<std::string> {};

TEST_P(DrawSuite, OverSolidAndCheckerboard) {
    const std::filesystem::path path = test::SuiteDir() / GetParam();
    const test::ReferenceImage reference = test::ReferenceDecode(path);
    cPNG png;
    std::optional<PNGErrorContants> result;
    try {
        result = png.LoadFile(path.string());
    } catch (const LoadError&) {
    }
    // A file the loading rules refuse, or one not decoded (the conformance test says which),
    // holds no bitmap and paints nothing.
    const bool drawn = reference.decodable && result == pngeSucceeded;
    const PNGBITMAP& ref = reference.bitmap;
    const std::int32_t width = drawn ? ref.Header.biWidth : 8;
    const std::int32_t height = drawn ? ref.Header.biHeight : 8;
    const auto pixel = [&ref](std::int32_t x, std::int32_t y) { return test::PixelOf(ref, x, y); };
    for (const bool checker : {false, true}) {
        SCOPED_TRACE(checker ? "over the checkerboard" : "over solid");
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
        EXPECT_EQ(soft::LiveObjects(), live);
        soft::SurfacePixels got;
        ASSERT_TRUE(soft::ReadSurface(dc.hdc(), got));
        const auto expected =
            drawn ? test::ExpectedBlend(background, 4, 2, width, height, pixel) : background;
        EXPECT_EQ(test::DescribeDifferences(got, expected), "");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DrawSuite, testing::ValuesIn(test::SuiteFileNames()),
                         [](const auto& info) {
                             return test::CaseName(info.param.substr(0, info.param.size() - 4));
                         });

} // namespace
} // namespace orvane
