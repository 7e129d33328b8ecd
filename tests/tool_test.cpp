// The orvane command-line tool, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/zlib_binding.h"
#include "support/load_fixture.h"
#include "support/read_all.h"
#include "support/suite_dir.h"
#include "support/tool_runner.h"
#include "tools/validate/zlib_calls.h"

namespace orvane {
namespace {

using test::Quote;
using test::ReadAll;

// Read by several tests below, which rely on its exact shape: 96 x 64 pixels, 8-bit colour type 6,
// four records. Another sample file would need their numbers changed too.
const std::string kSample = test::SamplePath();

TEST(Tool, InfoJsonOnTheSample) {
    const test::ToolRun run = test::RunTool("info --json " + Quote(kSample));
    // An assertion, as the parse below throws on output that is not JSON.
    ASSERT_EQ(run.status, 0) << run.out;
    const auto json = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) {
        keys.push_back(item.key());
    }
    // The ordered_json parse keeps the keys as the tool wrote them, so this comparison fixes their
    // order as well as their names: a field added to the output, or moved, has to be changed here
    // too.
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "result", "error", "reason", "width",
                                              "height", "bitDepth", "colorType", "interlaced",
                                              "chunks", "progress", "bitmap", "options"}));
    EXPECT_EQ(json["result"], "pngeSucceeded");
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_TRUE(json["reason"].is_null());
    EXPECT_EQ(json["width"], 96);
    EXPECT_EQ(json["height"], 64);
    EXPECT_EQ(json["bitDepth"], 8);
    EXPECT_EQ(json["colorType"], 6);
    EXPECT_EQ(json["interlaced"], false);
    // A starting 0 and then one step for each of the four records; the two-record file in the next
    // test gives 0, 1, 2.
    EXPECT_EQ(json["progress"], nlohmann::ordered_json({0, 1, 2, 3, 4}));
    ASSERT_EQ(json["chunks"].size(), 4u);
    // A key is the chunk's type and its count among chunks of that type, so a second IDAT would be
    // IDAT2.
    EXPECT_EQ(json["chunks"][0]["key"], "IHDR1");
    EXPECT_EQ(json["chunks"][0]["type"], "IHDR");
    EXPECT_EQ(json["chunks"][0]["length"], 13);
    EXPECT_EQ(json["chunks"][3]["key"], "IEND1");
    EXPECT_EQ(json["chunks"][3]["crc"], 0xAE426082u); // the CRC of every empty IEND, unsigned
    // 96 * 64 * 4 = 24,576 bytes: rows of 32-bit pixels are multiples of four bytes already and
    // need no padding.
    EXPECT_EQ(json["bitmap"], nlohmann::ordered_json({{"bitCount", 32},
                                                      {"width", 96},
                                                      {"height", 64},
                                                      {"paletteEntries", 0},
                                                      {"bytes", 96 * 64 * 4}}));
}

// Goes through the exit statuses of info by the way each load ends. The JSON is still printed when
// the status is not 0, so each refusal can be read from standard output.
TEST(Tool, InfoResultsAndExitStatuses) {
    test::TempDir dir;
    const std::string noData =
        dir.Write("nodata.png", test::PngWriter().Ihdr(2, 2, 8, 0).Iend().bytes());
    // Four records with no data, each 12 bytes of length, type and CRC. There is no IHDR either,
    // yet the refusal expected below is the one for the unknown fourth record.
    const std::string keys = dir.Write(
        "keys.png",
        test::PngWriter().Chunk("IDAT").Chunk("IDAT").Chunk("tEXt").Chunk("XYZW").bytes());

    test::ToolRun run = test::RunTool("info --json " + Quote((dir / "missing.png").string()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(nlohmann::ordered_json::parse(run.out)["result"], "pngeFileNotFound");

    // A folder given as the file: it exists, so the status differs from that of a missing one.
    run = test::RunTool("info --json " + Quote(dir.path().string()));
    EXPECT_EQ(run.status, 2);

    run = test::RunTool("info --json " + Quote(keys));
    EXPECT_EQ(run.status, 3);
    auto json = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(json["result"], "pngeInvalidFile");
    ASSERT_EQ(json["chunks"].size(), 3u); // reported before the refusal
    EXPECT_EQ(json["chunks"][1]["key"], "IDAT2");
    // Counted by type and not by place: the third record is the first tEXt.
    EXPECT_EQ(json["chunks"][2]["key"], "tEXt1");
    // Why: the fourth record, an unknown critical chunk, after the signature and three records of
    // 12 bytes each.
    EXPECT_EQ(json["reason"], nlohmann::ordered_json({{"code", "unknown-critical-chunk"},
                                                      {"message", "unknown critical chunk 'XYZW'"},
                                                      {"chunk", {{"ordinal", 4}, {"type", "XYZW"}}},
                                                      {"offset", 8 + 3 * 12}}));
    run = test::RunTool("info " + Quote(keys));
    // The newlines at both ends make this match one whole line of the text output. The offset is
    // the JSON's: 8 + 3 * 12 = 44.
    EXPECT_NE(run.out.find("\nreason       unknown-critical-chunk: unknown critical chunk 'XYZW' "
                           "(chunk 4, XYZW, at offset 44)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("not a valid PNG file: unknown critical chunk 'XYZW'"),
              std::string::npos)
        << run.err;

    // An IHDR and an IEND with no IDAT between them: the load ends in an error, so "result" is
    // null and "error" holds the text, the reverse of the sample's JSON.
    run = test::RunTool("info --json " + Quote(noData));
    EXPECT_EQ(run.status, 4);
    json = nlohmann::ordered_json::parse(run.out);
    EXPECT_TRUE(json["result"].is_null());
    EXPECT_NE(json["error"].get<std::string>().find("nodata.png"), std::string::npos);
    EXPECT_EQ(json["width"], 2); // the new header, with the previous (empty) bitmap
    EXPECT_EQ(json["bitmap"]["bytes"], 0);
    EXPECT_EQ(json["progress"], nlohmann::ordered_json({0, 1, 2}));

    run = test::RunTool("info " + Quote(kSample));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("LoadProgress 4/4"), std::string::npos);
    EXPECT_NE(run.out.find("IDAT1"), std::string::npos);
}

TEST(Tool, UsageErrorsAndHelp) {
    EXPECT_EQ(test::RunTool("").status, 64);
    EXPECT_EQ(test::RunTool("info").status, 64);
    EXPECT_EQ(test::RunTool("frobnicate x").status, 64);
    EXPECT_EQ(test::RunTool("info --nonsense x").status, 64);
    const test::ToolRun help = test::RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("convert"), std::string::npos);
}

// The tool's usage names every subcommand with its line; each subcommand's usage names its own
// options, with what their values may be.
TEST(Tool, UsageNamesEverySubcommandAndItsOptions) {
    const test::ToolRun tool = test::RunTool("--help");
    EXPECT_EQ(tool.status, 0);
    for (const std::string name : {"info", "check", "convert", "draw"}) {
        // The line break, the indent and the spaces after the name match the entry in the list of
        // subcommands, not the word somewhere in a description.
        EXPECT_NE(tool.out.find("\n  " + name + "   "), std::string::npos) << name << tool.out;
        const test::ToolRun own = test::RunTool("-q " + name + " --help");
        EXPECT_EQ(own.status, 0) << name;
        EXPECT_NE(own.out.find("Usage: orvane " + name + " [OPTIONS]"), std::string::npos)
            << own.out;
        // These texts hold the value types and ranges as the help prints them, so a changed thread
        // limit or size unit shows up here.
        for (const char* option : {"--max-memory SIZE:SIZE [b, kb(=1024b), ...]",
                                   "--threads N:INT in [0 - 64]", "--no-limits"}) {
            EXPECT_NE(own.out.find(option), std::string::npos) << name << ": " << own.out;
        }
    }
    EXPECT_NE(test::RunTool("draw --help").out.find("--canvas"), std::string::npos);
}

// zlib serves the checks alone. The binding gives zlib's own functions (the CRC of an IEND
// record); where it is made at run time, a run that checks nothing never loads zlib (unless the
// library inflates with it), and check does.
TEST(Tool, LoadsZlibOnlyForTheChecks) {
    const tool::validate::ZlibCalls* zlib = tool::validate::Zlib();
    ASSERT_NE(zlib, nullptr) << tool::validate::ZlibUnavailableReason();
    // A PNG record's CRC covers its type and data but not its length, so for an empty IEND the
    // four letters are the whole input.
    EXPECT_EQ(zlib->crc32(0L, reinterpret_cast<const Bytef*>("IEND"), 4), 0xae426082UL);
    // A linked zlib is loaded at start-up by every run, which would fail the checks on --version
    // and info below.
    if (!tool::validate::BindsZlibAtRunTime()) {
        GTEST_SKIP() << "this build links zlib";
    }
    if (std::strcmp(platform::InflaterName(), "zlib") == 0) {
        GTEST_SKIP() << "the library inflates with zlib";
    }
    // The loader names each library it loads, at start-up or later, on the tool's stderr.
    ASSERT_EQ(::setenv("LD_DEBUG", "libs", 1), 0);
    // The tool inherits LD_DEBUG from this process, so all three runs have to come before it is
    // unset.
    const test::ToolRun version = test::RunTool("--version");
    const test::ToolRun info = test::RunTool("info " + Quote(kSample));
    const test::ToolRun check = test::RunTool("check " + Quote(kSample));
    ::unsetenv("LD_DEBUG");
    // Asserted only after the variable is unset: a failed ASSERT returns from the test at once and
    // would leave LD_DEBUG set for the tests that follow in this process.
    ASSERT_EQ(version.status, 0);
    ASSERT_EQ(info.status, 0);
    ASSERT_EQ(check.status, 0) << check.out;
    // Shows that the loader's report did arrive; without it, the two searches that must not find
    // libz would pass on empty output.
    EXPECT_NE(version.err.find("libc.so"), std::string::npos) << version.err;
    EXPECT_EQ(version.err.find("libz.so"), std::string::npos) << version.err;
    EXPECT_EQ(info.err.find("libz.so"), std::string::npos) << info.err;
    EXPECT_NE(check.err.find("libz.so.1"), std::string::npos) << check.err;
}

TEST(Tool, ConvertWritesTheHeldBitmap) {
    test::TempDir dir;
    const std::string out = (dir / "out.bmp").string();
    ASSERT_EQ(test::RunTool("convert " + Quote(kSample) + " " + Quote(out)).status, 0);
    const Bytes bmp = ReadAll(out);
    // 14 bytes of file header, 40 of info header and 24,576 of pixels make 24,630. The fixed
    // indices and the comparison from byte 54 below rely on this size.
    ASSERT_EQ(bmp.size(), 14u + 40u + 96u * 64u * 4u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[10], 54); // pixel rows right after the two headers
    EXPECT_EQ(bmp[14], 40);
    EXPECT_EQ(bmp[28], 32); // biBitCount

    cPNG png;
    ASSERT_EQ(png.LoadFile(kSample), pngeSucceeded);
    // The library loads the same file in this process, and its bits must equal the file's from
    // byte 54 on. std::equal gets no end for the second range, so the size checked above is what
    // keeps it inside.
    EXPECT_TRUE(std::equal(png.Bitmap().Bits.begin(), png.Bitmap().Bits.end(), bmp.begin() + 54));
}

TEST(Tool, ConvertKeepsThePaletteOfAPaletteImage) {
    test::TempDir dir;
    const std::string out = (dir / "out.bmp").string();
    // A palette image with transparency: 32-bit, biClrUsed 0, and yet its palette is written.
    const std::string file = (test::SuiteDir() / "tbbn3p08.png").string();
    ASSERT_EQ(test::RunTool("convert " + Quote(file) + " " + Quote(out)).status, 0);
    cPNG png;
    ASSERT_EQ(png.LoadFile(file), pngeSucceeded);
    const Bytes bmp = ReadAll(out);
    // Four bytes for each palette entry push the pixels back: 256 entries, for example, would put
    // them at 54 + 1,024 = 1,078.
    const std::size_t offBits = 54 + 4 * png.Bitmap().Palette.size();
    ASSERT_EQ(bmp.size(), offBits + png.Bitmap().Bits.size());
    // The offset is little-endian and may need its second byte: 1,078 is stored as 0x36, 0x04.
    EXPECT_EQ(bmp[10] | bmp[11] << 8, static_cast<int>(offBits));
    EXPECT_EQ(bmp[28], 32);
    EXPECT_EQ(bmp[46], 0); // biClrUsed
}

TEST(Tool, ConvertWritesNothingWhenItCannot) {
    test::TempDir dir;
    // The last argument of Ihdr sets the interlace method. The one IDAT byte is no zlib stream, so
    // status 5 comes from the interlacing and not from the pixel data.
    const std::string interlaced =
        dir.Write("i.png", test::PngWriter().Ihdr(2, 2, 8, 0, 1).Idat({1}).Iend().bytes());
    const std::string out = (dir / "out.bmp").string();
    EXPECT_EQ(test::RunTool("convert " + Quote(interlaced) + " " + Quote(out)).status, 5);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Here the input loads and the output's folder is what is missing, hence a status apart from
    // those of the load.
    EXPECT_EQ(
        test::RunTool("convert " + Quote(kSample) + " " + Quote((dir / "no/such/dir.bmp").string()))
            .status,
        73);
    EXPECT_EQ(
        test::RunTool("convert " + Quote((dir / "missing.png").string()) + " " + Quote(out)).status,
        1);
    // The one entry is i.png. Counting the folder also catches a temporary file left under another
    // name, which looking for out.bmp would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace orvane
