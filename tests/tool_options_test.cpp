// The tool's switches of the load options, run as a user runs them: what `info --json` says was
// in force, interlaced files converted as their non-interlaced twins, colour keys drawn over the
// background, and the limits' exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "support/load_fixture.h"
#include "support/png_writer.h"
#include "support/read_all.h"
#include "support/reference_decoder.h"
#include "support/scenes.h"
#include "support/suite_dir.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::Quote;

std::string Suite(const std::string& name) {
    return Quote((test::SuiteDir() / (name + ".png")).string());
}

TEST(ToolOptions, InfoJsonSaysWhichOptionsWereInForce) {
    using nlohmann::ordered_json;
    struct Case {
        std::string switches;
        ordered_json options;
    };
    const Case cases[] = {
        {"",
         {{"interlaced", false},
          {"colorKey", false},
          {"maxWidth", 1000000},
          {"maxHeight", 1000000},
          {"maxBitmapBytes", 1 << 30}}},
        {"--no-limits",
         {{"interlaced", false},
          {"colorKey", false},
          {"maxWidth", nullptr},
          {"maxHeight", nullptr},
          {"maxBitmapBytes", nullptr}}},
        {"--interlaced --max-pixels 64",
         {{"interlaced", true},
          {"colorKey", false},
          {"maxWidth", 64},
          {"maxHeight", 64},
          {"maxBitmapBytes", 1 << 30}}},
        {"--color-key --max-memory 2k",
         {{"interlaced", false},
          {"colorKey", true},
          {"maxWidth", 1000000},
          {"maxHeight", 1000000},
          {"maxBitmapBytes", 2048}}},
        {"--extended --max-memory 3M --no-limits",
         {{"interlaced", true},
          {"colorKey", true},
          {"maxWidth", nullptr},
          {"maxHeight", nullptr},
          {"maxBitmapBytes", 3 << 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        const test::ToolRun run =
            test::RunTool("info --json " + c.switches + " " + Suite("basi2c08"));
        ASSERT_EQ(run.status, 0) << run.err;
        const ordered_json json = ordered_json::parse(run.out);
        EXPECT_EQ(json["options"], c.options);
        EXPECT_EQ(json["bitmap"]["bytes"], c.options["interlaced"] ? 32 * 32 * 3 : 0);
    }
}

// convert --interlaced (or --extended) writes the BMP file of the non-interlaced twin.
TEST(ToolOptions, ConvertWritesAnInterlacedFileAsItsTwin) {
    test::TempDir dir;
    for (const std::string name : {"basi0g01", "basi3p04", "basi6a16"}) {
        SCOPED_TRACE(name);
        std::string twin = name;
        twin[3] = 'n';
        const std::string expected = (dir / "twin.bmp").string();
        ASSERT_EQ(test::RunTool("convert " + Suite(twin) + " " + Quote(expected)).status, 0);
        for (const std::string switches : {"--interlaced", "--extended"}) {
            const std::string out = (dir / "out.bmp").string();
            const test::ToolRun run =
                test::RunTool("convert " + switches + " " + Suite(name) + " " + Quote(out));
            ASSERT_EQ(run.status, 0) << switches << ": " << run.err;
            EXPECT_EQ(test::ReadAll(out), test::ReadAll(expected)) << switches;
        }
        const test::ToolRun plain =
            test::RunTool("convert " + Suite(name) + " " + Quote((dir / "plain.bmp").string()));
        EXPECT_EQ(plain.status, 5);
        EXPECT_NE(plain.err.find("--interlaced"), std::string::npos) << plain.err;
    }
}

// draw --color-key: the keyed pixels of an RGB image show the background, as libpng's alpha has
// them; without the switch the image covers it.
TEST(ToolOptions, DrawWithColorKeyShowsTheBackgroundThroughTheKey) {
    const std::filesystem::path file = test::SuiteDir() / "tbrn2c08.png";
    const test::ReferenceImage reference = test::ReferenceDecode(file, {.colorKey = true});
    ASSERT_TRUE(reference.decodable) << reference.reason;
    const PNGBITMAP& ref = reference.bitmap;
    const auto pixel = [&ref](std::int32_t x, std::int32_t y) { return test::PixelOf(ref, x, y); };

    test::TempDir dir;
    const std::string out = (dir / "out.bmp").string();
    const test::ToolRun run = test::RunTool("draw --color-key --background ff00ff " +
                                            Quote(file.string()) + " " + Quote(out));
    ASSERT_EQ(run.status, 0) << run.err;
    const test::BmpFile bmp = test::ReadBmpFile(out);
    ASSERT_TRUE(bmp.valid);

    soft::SurfaceDC ground(ref.Header.biWidth, ref.Header.biHeight);
    ASSERT_TRUE(ground);
    soft::Fill(ground.hdc(), soft::MakePixel(0xFF, 0x00, 0xFF));
    soft::SurfacePixels background;
    ASSERT_TRUE(soft::ReadSurface(ground.hdc(), background));
    const auto expected =
        test::ExpectedBlend(background, 0, 0, ref.Header.biWidth, ref.Header.biHeight, pixel);
    EXPECT_EQ(test::DescribeDifferences(bmp.pixels, expected), "");
    EXPECT_NE(std::find(bmp.pixels.pixels.begin(), bmp.pixels.pixels.end(),
                        soft::MakePixel(0xFF, 0x00, 0xFF)),
              bmp.pixels.pixels.end());

    ASSERT_EQ(
        test::RunTool("draw --background ff00ff " + Quote(file.string()) + " " + Quote(out)).status,
        0);
    const test::BmpFile plain = test::ReadBmpFile(out);
    EXPECT_EQ(std::find(plain.pixels.pixels.begin(), plain.pixels.pixels.end(),
                        soft::MakePixel(0xFF, 0x00, 0xFF)),
              plain.pixels.pixels.end());
}

// The limits on the 32 x 32 grey image of 1,024 bitmap bytes: one over refuses with status 4
// and a message that names the limit (check: not clean), exactly at loads; every subcommand
// takes them; values that are no positive size, and thread counts beyond 0 to 64, are usage
// errors.
TEST(ToolOptions, LimitsEndTheLoadWithTheErrorStatus) {
    test::TempDir dir;
    const std::string file = Suite("basn0g08");
    const std::string out = Quote((dir / "out.bmp").string());
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"info --max-pixels 31 " + file, 4},
        {"info --max-pixels 32 " + file, 0},
        {"info --max-memory 1023 " + file, 4},
        {"info --max-memory 1k " + file, 0},
        {"convert --max-pixels 31 " + file + " " + out, 4},
        {"draw --max-memory 1023 " + file + " " + out, 4},
        {"check --max-pixels 31 " + file, 1},
        {"check --max-pixels 32 " + file, 0},
        {"info --max-pixels 0 " + file, 64},
        {"info --max-pixels -5 " + file, 64},
        {"info --max-memory lots " + file, 64},
        {"info --max-memory 0k " + file, 64},
        {"info --threads 64 " + file, 0},
        {"info --threads 65 " + file, 64},
    };
    for (const Case& c : cases) {
        const test::ToolRun run = test::RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        if (c.status == 4) {
            EXPECT_NE(run.err.find("limit"), std::string::npos) << run.err;
        }
    }
    // The refused convert and draw wrote nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// The default limits for untrusted input: basn2c08 with its height raised to 13,500,448 (145
// bytes that ask for a bitmap of 1.3 GB) is refused by the side limit, and with that lifted by
// the memory limit, each message naming the switch that lifts it; a limit the user set gets no
// such hint.
TEST(ToolOptions, DefaultLimitsRefuseAHugeHeaderAndNameTheirSwitch) {
    test::TempDir dir;
    Bytes tall = test::ReadAll(test::SuiteDir() / "basn2c08.png");
    ASSERT_EQ(tall.size(), 145u);
    const Bytes ihdr = test::IhdrData(32, 13'500'448, 8, 2);
    std::copy(ihdr.begin(), ihdr.end(), tall.begin() + 16);
    const std::uint32_t crc = test::ChunkCrc("IHDR", ihdr);
    for (int i = 0; i < 4; ++i) {
        tall[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    const std::string file = Quote(dir.Write("tall.png", tall));
    struct Case {
        std::string args;
        int status;
        std::string hint; ///< empty: no hint
    };
    const Case cases[] = {
        {"info " + file, 4, "(--max-pixels N or --no-limits lifts it)"},
        {"check " + file, 1, "(--max-pixels N or --no-limits lifts it)"},
        {"convert " + file + " " + Quote((dir / "out.bmp").string()), 4,
         "(--max-pixels N or --no-limits lifts it)"},
        {"info --max-pixels 20000000 " + file, 4, "(--max-memory SIZE or --no-limits lifts it)"},
        {"info --max-pixels 1000 " + file, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const test::ToolRun run = test::RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        const std::string said = run.err + run.out;
        EXPECT_NE(said.find("limit"), std::string::npos) << said;
        EXPECT_EQ(said.find("default limit") != std::string::npos, !c.hint.empty()) << said;
        if (!c.hint.empty()) {
            EXPECT_NE(said.find(c.hint), std::string::npos) << said;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
}

} // namespace
} // namespace orvane
