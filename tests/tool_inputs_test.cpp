// The tool's inputs and how it writes to its user: several files, standard input and output,
// a terminal, -q, --version and the "orvane:" of every message.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "orvane/image/version.h"
#include "support/png_writer.h"
#include "support/read_all.h"
#include "support/suite_dir.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::ReadAll;

using test::Quote;
using json = nlohmann::ordered_json;

const std::string kSample = test::SamplePath();

TEST(ToolInputs, SeveralFilesInTextAndJsonLines) {
    test::TempDir dir;
    const std::string invalid = dir.Write("bad.png", Bytes{1, 2, 3});
    const std::string missing = (dir / "missing.png").string();
    const std::string files = Quote(kSample) + " " + Quote(invalid) + " " + Quote(missing);

    // By default one summary line per file, in order, with the worst status.
    const test::ToolRun summary = test::RunTool("info " + files);
    EXPECT_EQ(summary.status, 3);
    const std::vector<std::string> summaryLines = test::Lines(summary.out);
    ASSERT_EQ(summaryLines.size(), 3u) << summary.out;
    EXPECT_EQ(
        summaryLines[0], "OK: " + kSample + " (96x64, 32-bit RGB+alpha, non-interlaced, " + [] {
            char ratio[16];
            std::snprintf(
                ratio, sizeof ratio, "%.1f",
                100.0 * (1.0 - static_cast<double>(ReadAll(kSample).size()) / (96.0 * 64 * 4)));
            return std::string(ratio);
        }() + "%)");
    EXPECT_EQ(summaryLines[1].rfind("ERROR: " + invalid + ": not a valid PNG file", 0), 0u);
    EXPECT_EQ(summaryLines[2], "ERROR: " + missing + ": no such file");

    // --full: a header line per file, a blank line between files, the worst status.
    const test::ToolRun text = test::RunTool("info --full " + files);
    EXPECT_EQ(text.status, 3);
    const std::vector<std::string> lines = test::Lines(text.out);
    std::vector<std::string> headers;
    for (const std::string& line : lines) {
        if (line.rfind("==> ", 0) == 0) {
            headers.push_back(line);
        }
    }
    EXPECT_EQ(headers,
              (std::vector<std::string>{"==> " + kSample + " <==", "==> " + invalid + " <==",
                                        "==> " + missing + " <=="}));
    EXPECT_EQ(lines.front(), headers.front());
    EXPECT_NE(text.err.find("orvane: " + invalid + ": not a valid PNG file"), std::string::npos);
    EXPECT_NE(text.err.find("orvane: " + missing + ": no such file"), std::string::npos);

    // JSON Lines: one object a line, in order.
    const test::ToolRun jsonRun = test::RunTool("info --json " + files);
    EXPECT_EQ(jsonRun.status, 3);
    const std::vector<std::string> objects = test::Lines(jsonRun.out);
    ASSERT_EQ(objects.size(), 3u) << jsonRun.out;
    EXPECT_EQ(json::parse(objects[0])["result"], "pngeSucceeded");
    EXPECT_EQ(json::parse(objects[1])["result"], "pngeInvalidFile");
    EXPECT_EQ(json::parse(objects[2])["result"], "pngeFileNotFound");
    EXPECT_EQ(json::parse(objects[2])["file"], missing);

    // One file is one line too, so that a loop over files gives JSON Lines; --pretty indents,
    // for either subcommand, the same object.
    for (const char* sub : {"info", "check"}) {
        const std::string one = test::RunTool(std::string(sub) + " --json " + Quote(kSample)).out;
        const std::string pretty =
            test::RunTool(std::string(sub) + " --json --pretty " + Quote(kSample)).out;
        EXPECT_EQ(test::Lines(one).size(), 1u) << one;
        EXPECT_GT(test::Lines(pretty).size(), 1u) << pretty;
        EXPECT_EQ(json::parse(one), json::parse(pretty));
    }
}

TEST(ToolInputs, StandardInputForEachSubcommand) {
    test::TempDir dir;
    const std::string fromFile = (dir / "file.bmp").string();
    const std::string fromPipe = (dir / "pipe.bmp").string();
    const std::string in = " < " + Quote(kSample);
    struct Case {
        std::string fileArgs, pipeArgs;
        std::string fileOut, pipeOut; ///< files to compare, when the subcommand writes one
    };
    const Case cases[] = {
        {"info " + Quote(kSample), "info -" + in, "", ""},
        {"info --json " + Quote(kSample), "info --json -" + in, "", ""},
        {"check " + Quote(kSample), "check -" + in, "", ""},
        {"convert " + Quote(kSample) + " " + Quote(fromFile), "convert - " + Quote(fromPipe) + in,
         fromFile, fromPipe},
        {"draw " + Quote(kSample) + " " + Quote(fromFile) + " --background 123456",
         "draw - " + Quote(fromPipe) + " --background 123456" + in, fromFile, fromPipe},
    };
    for (const Case& c : cases) {
        const test::ToolRun file = test::RunTool(c.fileArgs);
        const test::ToolRun pipe = test::RunTool(c.pipeArgs);
        EXPECT_EQ(file.status, 0) << c.fileArgs;
        EXPECT_EQ(pipe.status, 0) << c.pipeArgs << ": " << pipe.err;
        if (c.fileOut.empty()) {
            std::string expected = file.out;
            // Only the name differs: "-" for standard input.
            for (std::size_t at = 0; (at = expected.find(kSample, at)) != std::string::npos;) {
                expected.replace(at, kSample.size(), "-");
            }
            std::string got = pipe.out;
            for (std::size_t at = 0; (at = got.find("standard input", at)) != std::string::npos;) {
                got.replace(at, 14, "-");
            }
            EXPECT_EQ(got, expected) << c.pipeArgs;
        } else {
            EXPECT_EQ(ReadAll(c.pipeOut), ReadAll(c.fileOut)) << c.pipeArgs;
            EXPECT_FALSE(ReadAll(c.pipeOut).empty());
        }
    }

    // What convert writes to a file, to compare with.
    const std::string converted = (dir / "converted.bmp").string();
    ASSERT_EQ(test::RunTool("convert " + Quote(kSample) + " " + Quote(converted)).status, 0);

    // Standard input that is a pipe, whose length is not known beforehand: the same file.
    const std::string fifo = (dir / "input-fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        const Bytes sample = ReadAll(kSample);
        std::ofstream(fifo, std::ios::binary)
            .write(reinterpret_cast<const char*>(sample.data()),
                   static_cast<std::streamsize>(sample.size()));
    });
    const std::string fromFifo = (dir / "fifo.bmp").string();
    const test::ToolRun piped = test::RunTool("convert - " + Quote(fromFifo) + " < " + Quote(fifo));
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ReadAll(fromFifo), ReadAll(converted));

    // Standard output for "-": the bytes a file gets, and nothing else.
    const test::ToolRun toStdout = test::RunTool("convert " + Quote(kSample) + " -");
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(Bytes(toStdout.out.begin(), toStdout.out.end()), ReadAll(converted));
    EXPECT_FALSE(std::filesystem::exists("-"));
    // /dev/stdout, a pipe here: written through, not replaced (which would fail: its link text
    // is no path).
    const test::ToolRun devStdout = test::RunTool("convert " + Quote(kSample) + " /dev/stdout");
    EXPECT_EQ(devStdout.status, 0) << devStdout.err;
    EXPECT_EQ(Bytes(devStdout.out.begin(), devStdout.out.end()), ReadAll(converted));
}

// The bar drawn from a load's first event on.
const std::string kNoBarDelay = "ORVANE_PROGRESS_DELAY_MS=0";

TEST(ToolInputs, ATerminalShowsCleanLinesAndTheBarOnlyWhileLoading) {
    const std::string args = "info " + Quote(kSample);
    const test::ToolRun plain = test::RunTool(args);
    ASSERT_EQ(plain.status, 0);
    const test::ToolRun terminal = test::RunToolOnTerminal(args, kNoBarDelay);
    ASSERT_EQ(terminal.status, 0);
    // The bar was drawn (stderr is the terminal) ...
    EXPECT_NE(terminal.out.find("] 4/4"), std::string::npos);
    // ... and the terminal ends up showing exactly the lines of a run without one.
    EXPECT_EQ(test::TerminalLines(terminal.out), test::Lines(plain.out));

    // -q, before or after the subcommand: no bar at all.
    for (const std::string& quiet : {"-q " + args, args + " --quiet"}) {
        const test::ToolRun run = test::RunToolOnTerminal(quiet, kNoBarDelay);
        EXPECT_EQ(run.status, 0) << quiet;
        EXPECT_EQ(run.out.find('['), std::string::npos) << quiet;
    }
    // Without a terminal there is no bar either.
    EXPECT_EQ(test::RunTool("convert " + Quote(kSample) + " /dev/null").err, "");
}

TEST(ToolInputs, VersionAndMessages) {
    const test::ToolRun version = test::RunTool("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(std::string(VersionString()), ORVANE_VERSION_STRING);
    EXPECT_EQ(std::string(ORVANE_VERSION_STRING), std::to_string(ORVANE_VERSION_MAJOR) + "." +
                                                      std::to_string(ORVANE_VERSION_MINOR) + "." +
                                                      std::to_string(ORVANE_VERSION_PATCH));
    EXPECT_EQ(version.out, std::string("orvane ") + ORVANE_VERSION_STRING + " (library " +
                               VersionString() + ", " + InflaterVersion() + ")\n");
    // The flag alone is answered before the parse, with -q through the parse: the same line.
    const test::ToolRun parsed = test::RunTool("-q --version");
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.out, version.out);
    // The inflater's name, a space and a version number.
    const std::string inflater = InflaterVersion();
    const std::size_t space = inflater.find(' ');
    ASSERT_NE(space, std::string::npos) << inflater;
    const std::string name = inflater.substr(0, space);
    EXPECT_TRUE(name == "ISA-L" || name == "zlib" || name == "libdeflate") << inflater;
    ASSERT_LT(space + 1, inflater.size()) << inflater;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(inflater[space + 1]))) << inflater;

    // Every line the tool writes to stderr begins with "orvane:"; -q leaves out the usage hint.
    struct Case {
        std::string args;
        int status;
        std::size_t lines; ///< on stderr
    };
    const Case cases[] = {
        {"", 64, 2},
        {"-q", 64, 1},
        {"info", 64, 2},
        {"-q info", 64, 1},
        {"frobnicate", 64, 2},
        {"info /no/such.png", 1, 1},
        {"draw " + Quote(kSample) + " /dev/null --canvas 100000x100000", 64, 2},
        {"convert " + Quote(kSample) + " /no/such/dir/x.bmp", 73, 1},
    };
    for (const Case& c : cases) {
        const test::ToolRun run = test::RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        const std::vector<std::string> lines = test::Lines(run.err);
        EXPECT_EQ(lines.size(), c.lines) << c.args << ": " << run.err;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind("orvane: ", 0), 0u) << c.args << ": " << line;
        }
    }
    // The canvas limit is stated.
    const test::ToolRun big =
        test::RunTool("draw " + Quote(kSample) + " /dev/null --canvas 100000x100000");
    EXPECT_NE(big.err.find("10000000000 pixels, more than the"), std::string::npos) << big.err;
}

TEST(ToolInputs, AnImageLargerThanACanvasMayBeSaysSo) {
    // 16385 x 16385 pixels of 1 bit: a bitmap of 34 MB, but more pixels than a canvas may have.
    constexpr std::uint32_t kSide = 16385;
    const std::size_t rowBytes = 1 + (kSide + 7) / 8;
    test::TempDir dir;
    const std::string big =
        dir.Write("big.png", test::PngWriter()
                                 .Ihdr(kSide, kSide, 1, 0)
                                 .Idat(test::Deflate(Bytes(rowBytes * kSide, 0)))
                                 .Iend()
                                 .bytes());
    const std::string out = (dir / "out.bmp").string();
    const test::ToolRun run = test::RunTool("-q draw " + Quote(big) + " " + Quote(out));
    EXPECT_EQ(run.status, 64);
    EXPECT_NE(run.err.find("16385x16385 is 268468225 pixels, more than the 268435456 a canvas may "
                           "have; give a smaller --canvas"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // A canvas within the limit draws it.
    EXPECT_EQ(test::RunTool("draw " + Quote(big) + " " + Quote(out) + " --canvas 16x16").status, 0);
}

// The bar names the file and, over several files, which one of how many, and fits the terminal:
// in 40 columns a long name is cut at its start. A load that ends before the delay draws none.
TEST(ToolInputs, TheBarNamesTheFileFitsTheTerminalAndWaitsForASlowLoad) {
    test::TempDir dir;
    const std::string name(60, 'n');
    const std::string longName = dir.Write(name + ".png", test::ReadAll(kSample));
    const std::string args = "check " + Quote(kSample) + " " + Quote(longName);
    struct Case {
        int columns;
        std::string mustShow; ///< in some drawn line
    };
    const Case cases[] = {
        {40, "...nnnnnnnnnn"},
        {200, "[2/2] " + longName + " ["},
        {200, "[1/2] " + kSample + " ["},
        {12, "4/4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const test::ToolRun run = test::RunToolOnTerminal(args, kNoBarDelay, c.columns);
        EXPECT_EQ(run.status, 0);
        bool shown = false;
        // Each piece the terminal drew between line starts.
        std::size_t start = 0;
        while (start < run.out.size()) {
            const std::size_t end = run.out.find_first_of("\r\n", start);
            const std::string piece = run.out.substr(start, end - start);
            if (piece.find("/4") != std::string::npos) {
                EXPECT_LT(piece.size(), static_cast<std::size_t>(c.columns)) << piece;
                shown = shown || piece.find(c.mustShow) != std::string::npos;
            }
            start = end == std::string::npos ? run.out.size() : end + 1;
        }
        EXPECT_TRUE(shown) << run.out;
    }
    const test::ToolRun fast =
        test::RunToolOnTerminal(args, "ORVANE_PROGRESS_DELAY_MS=3600000", 80);
    EXPECT_EQ(fast.status, 0);
    EXPECT_EQ(fast.out.find("/4"), std::string::npos) << fast.out;
}

} // namespace
} // namespace orvane
