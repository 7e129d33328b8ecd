// orvane draw, run as a user runs it: the canvas, the position, the background, the BMP file it
// writes and its exit statuses.
#include <gtest/gtest.h>

#include <iterator>

#include "support/load_fixture.h"
#include "support/reference_decoder.h"
#include "support/scenes.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::Quote;

// Runs `orvane draw` with the arguments (already quoted for the shell); returns its exit status.
int Draw(const std::string& args) {
    // Drops the tool's output and keeps the status, so a test that needs the picture reads the
    // file the tool wrote.
    return test::RunTool("draw " + args).status;
}

// Kept unquoted, because it serves both as a path for the reference decoder and, through Quote, as
// a command argument.
const std::string kSample = test::SamplePath();

TEST(ToolDraw, DrawsTheImageOverTheBackgroundItIsGiven) {
    const test::ReferenceImage reference = test::ReferenceDecode(std::filesystem::path(kSample));
    ASSERT_TRUE(reference.decodable);
    const PNGBITMAP& ref = reference.bitmap;
    // Captures ref by reference, and ref points into reference, so both must outlive the
    // comparisons in the loop below.
    const auto pixel = [&ref](std::int32_t x, std::int32_t y) { return test::PixelOf(ref, x, y); };

    struct Case {
        std::string options;
        std::int32_t width, height, x, y;
        bool checker;
        soft::Pixel colour;
    };
    // The positions cut the image at different edges: x = -10 drops its ten leftmost columns and y
    // = -5 its five top rows. A 50-wide canvas has columns 0 to 49, so x = 50 leaves only the
    // background. The colour is ignored where checker is true.
    const Case cases[] = {
        {"", 96, 64, 0, 0, true, 0},
        {"--canvas 130x90 --at -10,20 --background 3366ff", 130, 90, -10, 20, false,
         soft::MakePixel(0x33, 0x66, 0xFF)},
        {"--canvas 40x30 --at 20,-5 --background checker", 40, 30, 20, -5, true, 0},
        {"--canvas 50x50 --at 50,0 --background 000000", 50, 50, 50, 0, false, 0}, // off the canvas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // A new directory for each case, so an out.bmp left by the previous one cannot be mistaken
        // for this one's output.
        test::TempDir dir;
        const std::string out = (dir / "out.bmp").string();
        ASSERT_EQ(Draw(Quote(kSample) + " " + Quote(out) + " " + c.options), 0);
        const test::BmpFile bmp = test::ReadBmpFile(out);
        ASSERT_TRUE(bmp.valid);

        // Rebuilds the expected picture independently of the tool: the same background on a
        // surface of the canvas size, read back as pixels, then blended with the reference image
        // at the same position.
        soft::SurfaceDC ground(c.width, c.height);
        ASSERT_TRUE(ground);
        if (c.checker) {
            test::FillTestChecker(ground.hdc());
        } else {
            soft::Fill(ground.hdc(), c.colour);
        }
        soft::SurfacePixels background;
        ASSERT_TRUE(soft::ReadSurface(ground.hdc(), background));
        const auto expected = test::ExpectedBlend(background, c.x, c.y, ref.Header.biWidth,
                                                  ref.Header.biHeight, pixel);
        EXPECT_EQ(test::DescribeDifferences(bmp.pixels, expected), "");
    }
}

TEST(ToolDraw, ExitStatusesAndNothingWrittenOnFailure) {
    test::TempDir dir;
    const std::string interlaced =
        dir.Write("i.png", test::PngWriter().Ihdr(2, 2, 8, 0, 1).Idat({1}).Iend().bytes());
    const std::string noData =
        dir.Write("nodata.png", test::PngWriter().Ihdr(2, 2, 8, 0).Iend().bytes());
    const std::string invalid = dir.Write("bad.png", Bytes{1, 2, 3});
    const std::string out = Quote((dir / "out.bmp").string());
    struct Case {
        std::string args;
        int status;
    };
    // The inputs fail with 1 to 5: missing, a directory, no PNG signature, no IDAT, interlaced. 73
    // is for an output that cannot be created, 64 for a bad command line. There, 2147483648 is one
    // more than a signed 32-bit position can hold, and 12345 is one digit short of a colour.
    const Case cases[] = {
        {Quote((dir / "missing.png").string()) + " " + out, 1},
        {Quote(dir.path().string()) + " " + out, 2},
        {Quote(invalid) + " " + out, 3},
        {Quote(noData) + " " + out, 4},
        {Quote(interlaced) + " " + out, 5},
        {Quote(kSample) + " " + Quote((dir / "no" / "such.bmp").string()), 73},
        {Quote(kSample) + " " + Quote(dir.path().string()), 73},
        {Quote(kSample), 64},
        {Quote(kSample) + " " + out + " --canvas 0x10", 64},
        {Quote(kSample) + " " + out + " --canvas 10", 64},
        {Quote(kSample) + " " + out + " --canvas 100000x100000", 64},
        {Quote(kSample) + " " + out + " --at 1", 64},
        {Quote(kSample) + " " + out + " --at 1,2147483648", 64},
        {Quote(kSample) + " " + out + " --background red", 64},
        {Quote(kSample) + " " + out + " --background 12345", 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Draw(c.args), c.status) << c.args;
    }
    // Only the fixtures: no output, no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

} // namespace
} // namespace orvane
