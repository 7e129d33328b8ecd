// orvane check: the load's verdict plus the CRCs, the bytes after IEND and the inflation of the
// image data, one line (or one JSON object) per file, exit status 0 only when all are clean.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/png_writer.h"
#include "support/suite_dir.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::Quote;
using json = nlohmann::ordered_json;

// Joins the name to the suite directory and returns the path unquoted, so callers pass it through
// Quote before putting it in a command line.
std::string SuiteFile(const std::string& name) {
    return (test::SuiteDir() / name).string();
}

TEST(ToolCheck, EveryGoodSuiteFileIsClean) {
    std::string args;
    std::size_t count = 0;
    for (const auto& file : test::SuiteFiles()) {
        if (file.filename().string().front() != 'x') {
            // The leading space parts the path from whatever stands before it, so the list can be
            // appended straight to "check --json".
            args += " " + Quote(file.string());
            ++count;
        }
    }
    const test::ToolRun run = test::RunTool("check --json" + args);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = test::Lines(run.out);
    // Fatal on purpose: with fewer lines than files, the loop below would simply have fewer
    // verdicts to look at and could still pass.
    ASSERT_EQ(lines.size(), count);
    for (const std::string& line : lines) {
        const json verdict = json::parse(line);
        EXPECT_EQ(verdict["clean"], true) << line;
        EXPECT_TRUE(verdict["crcErrors"].empty()) << line;
        EXPECT_EQ(verdict["inflation"]["complete"], true) << line;
    }
}

TEST(ToolCheck, WrongCrcsAreReported) {
    struct Case {
        const char* file;
        int chunk;
        const char* type;
        int offset;
    };
    // Chunks count from 1 and offsets from the start of the file. IHDR follows the 8-byte
    // signature, hence 8; it takes 25 bytes (length 4, type 4, data 13, CRC 4), and 8 + 25 plus a
    // 16-byte chunk 2 puts chunk 3 at 49.
    const Case cases[] = {
        {"xcsn0g01.png", 3, "IDAT", 49}, // the load itself accepts both: it never computes a CRC
        {"xhdn0g08.png", 1, "IHDR", 8},
    };
    for (const Case& c : cases) {
        const test::ToolRun run = test::RunTool("check --json " + Quote(SuiteFile(c.file)));
        EXPECT_EQ(run.status, 1) << c.file;
        const json verdict = json::parse(run.out);
        EXPECT_EQ(verdict["clean"], false);
        // The load's own result is still a success, so the exit status and the false "clean" have
        // to come from what check adds to it.
        EXPECT_EQ(verdict["result"], "pngeSucceeded");
        // Fatal because the lines below index element 0.
        ASSERT_EQ(verdict["crcErrors"].size(), 1u) << run.out;
        EXPECT_EQ(verdict["crcErrors"][0]["chunk"], c.chunk);
        EXPECT_EQ(verdict["crcErrors"][0]["type"], c.type);
        EXPECT_EQ(verdict["crcErrors"][0]["offset"], c.offset);
        EXPECT_NE(verdict["crcErrors"][0]["stored"], verdict["crcErrors"][0]["computed"]);

        // The same file again in the text form, which must name the same chunk, type and offset as
        // the JSON.
        const test::ToolRun text = test::RunTool("check " + Quote(SuiteFile(c.file)));
        EXPECT_EQ(text.status, 1);
        EXPECT_NE(text.out.find("FAILED: crc-mismatch: CRC error: stored "), std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find("(chunk " + std::to_string(c.chunk) + ", " + c.type +
                                ", at offset " + std::to_string(c.offset) + ")"),
                  std::string::npos)
            << text.out;
    }
}

TEST(ToolCheck, WhatTheLoadDoesNotLookAt) {
    test::TempDir dir;
    // One 8-bit gray pixel makes a row of one filter byte and one sample: the 2 bytes the first
    // case expects.
    const Bytes good = test::PngWriter()
                           .Ihdr(1, 1, 8, 0)
                           .Idat({0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01})
                           .Iend()
                           .bytes();
    Bytes trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
        const char* expected; ///< in the text line
    };
    // The cut stream is reported at its IDAT, chunk 2, which starts right after IHDR at 8 + 25 =
    // 33.
    const Case cases[] = {
        {"good.png", good, 0, "good.png: OK (image data inflates to 2 bytes)"},
        {"trailing.png", trailing, 1, "data-after-iend: data after IEND (chunk 3, IEND"},
        // Interlaced images are never inflated by the load: only check finds their damage.
        {"interlaced.png",
         test::PngWriter().Ihdr(1, 1, 8, 0, 1).Idat({0x78, 0x9C, 0xFF}).Iend().bytes(), 1,
         "the image data does not inflate"},
        {"cut.png", test::PngWriter().Ihdr(1, 1, 8, 0, 1).Idat({0x78, 0x9C, 0x63}).Iend().bytes(),
         1,
         "idat-inflate: the image data does not inflate: the data ends before its zlib stream "
         "does (chunk 2, IDAT, at offset 33)"},
        {"nosig.png", Bytes{1, 2, 3}, 1, "the file does not start with the PNG signature"},
    };
    // Collects the quoted paths for the combined run; dir lives until the test ends, so the files
    // still exist then.
    std::string all;
    for (const Case& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes);
        all += " " + Quote(path);
        const test::ToolRun run = test::RunTool("check " + Quote(path));
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.name << ": " << run.out;
        EXPECT_EQ(test::Lines(run.out).size(), 1u) << run.out;
    }
    // Several files: one line each, in order, and the status of the worst.
    const test::ToolRun run = test::RunTool("check" + all + " " + Quote((dir / "gone").string()));
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = test::Lines(run.out);
    // Five cases and the missing path make six lines: a file that cannot be found still gets its
    // own.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    EXPECT_NE(lines.back().find("gone: FAILED: file-not-found: no such file"), std::string::npos);
}

} // namespace
} // namespace orvane
