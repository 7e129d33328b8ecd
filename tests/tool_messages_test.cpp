// The tool's messages, run as a user runs it: unknown words named with the nearest known one,
// each refusal said once, and what is missing said as such.
#include <gtest/gtest.h>

#include "support/png_writer.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::Quote;

// An unknown subcommand or option is named, with the nearest one where one is near.
TEST(ToolMessages, UnknownWordsAreNamedWithTheNearestKnownOne) {
    struct Case {
        std::string args;
        std::string said;
    };
    const Case cases[] = {
        {"frob", "unknown subcommand 'frob'; the subcommands are info, check, convert, draw"},
        {"help", "unknown subcommand 'help'; the subcommands are"},
        {"convrt a b", "unknown subcommand 'convrt'; did you mean 'convert'?"},
        {"--verison", "unknown option '--verison'; did you mean '--version'?"},
        {"info --jsn x", "unknown option '--jsn' of 'info'; did you mean '--json'?"},
        {"-q draw a b --canvass 3x3", "unknown option '--canvass' of 'draw'; did you mean "
                                      "'--canvas'?"},
        {"check --frobnicate x", "unknown option '--frobnicate' of 'check'\n"},
    };
    for (const Case& c : cases) {
        const test::ToolRun run = test::RunTool(c.args);
        EXPECT_EQ(run.status, 64) << c.args;
        EXPECT_NE(run.err.find("orvane: " + c.said), std::string::npos)
            << c.args << ": " << run.err;
    }
}

// A bad signature is said once by check; a file without IDAT is said to have none, by every
// subcommand that loads it.
TEST(ToolMessages, RefusalsAreSaidOnceAndMissingImageDataAsSuch) {
    test::TempDir dir;
    const std::string notPng = Quote(dir.Write("not.png", Bytes(100, 'x')));
    const std::string noIdat =
        Quote(dir.Write("noidat.png", test::PngWriter().Ihdr(4, 4, 8, 2).Iend().bytes()));
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    const test::ToolRun check = test::RunTool("check " + notPng);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(count(check.out, "does not start with the PNG signature"), 1u) << check.out;
    for (const std::string& args :
         {"check " + noIdat, "info " + noIdat, "convert " + noIdat + " /dev/null"}) {
        const test::ToolRun run = test::RunTool(args);
        EXPECT_NE(run.status, 0) << args;
        EXPECT_EQ(count(run.out + run.err, "no IDAT chunk"), 1u)
            << args << ": " << run.out << run.err;
    }
}

} // namespace
} // namespace orvane
