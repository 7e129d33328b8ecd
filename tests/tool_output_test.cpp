// Where the tool writes, run as a user runs it: descriptors written as themselves, its own input
// and terminals refused, a signal in the middle of a write leaving nothing behind, and the
// formats convert writes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "support/png_writer.h"
#include "support/read_all.h"
#include "support/reference_decoder.h"
#include "support/scenes.h"
#include "support/suite_dir.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::ReadAll;

const std::string kTool = ORVANE_TOOL_PATH;
const std::string kSample = test::SamplePath();

int Shell(const std::string& command) {
    return WEXITSTATUS(std::system(("sh -c " + Quote(command) + " 2>/dev/null").c_str()));
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each descriptor name writes to the descriptor the shell set up: appended where it was opened
// to append, from its offset otherwise, never replaced by a new file.
TEST(ToolOutput, DescriptorNamesWriteToTheDescriptorItself) {
    test::TempDir dir;
    const std::string bmp = (dir / "sample.bmp").string();
    ASSERT_EQ(test::RunTool("convert " + Quote(kSample) + " " + Quote(bmp)).status, 0);
    const Bytes image = ReadAll(bmp);
    const std::string log = Quote((dir / "log.bin").string());
    const std::string convert = "'" + kTool + "' convert " + Quote(kSample) + " ";
    struct Case {
        std::string command;
        Bytes expected;
    };
    const Bytes precious = Text("precious\n");
    const Case cases[] = {
        {convert + "/dev/stdout >> " + log, Concat(precious, image)},
        {convert + "/proc/self/fd/1 >> " + log, Concat(precious, image)},
        {convert + "/dev/fd/3 3>> " + log, Concat(precious, image)},
        {convert + "- >> " + log, Concat(precious, image)},
        {convert + "/dev/stderr 2>> " + log, Concat(precious, image)},
        {"{ cat " + log + " >/dev/null; " + convert + "/dev/fd/4; } 4<> " + log, image},
        {convert + "/dev/stdout > " + log, image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::ofstream(dir / "log.bin", std::ios::binary) << "precious\n";
        ASSERT_EQ(std::system(("sh -c " + Quote(c.command)).c_str()), 0);
        EXPECT_EQ(ReadAll(dir / "log.bin"), c.expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
    }
    // A descriptor that is not open.
    EXPECT_EQ(Shell(convert + "/dev/fd/9"), 73);
}

// An output that is the input file, under any name, is refused before anything is loaded.
TEST(ToolOutput, TheInputFileIsNeverTheOutput) {
    test::TempDir dir;
    const Bytes original = ReadAll(kSample);
    const std::string me = dir.Write("me.png", original);
    fs::create_symlink("me.png", dir / "link.bmp");
    fs::create_hard_link(me, dir / "hard.bmp");
    const std::string input = Quote(me);
    const std::string cases[] = {
        "convert " + input + " " + input + " --format bmp",
        "convert " + input + " " + Quote((dir / "link.bmp").string()),
        "convert " + input + " " + Quote((dir / "hard.bmp").string()),
        "convert " + input + " /dev/fd/3 3>>" + input,
        "convert - " + Quote((dir / "link.bmp").string()) + " <" + input,
        "draw " + input + " " + Quote((dir / "hard.bmp").string()),
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const test::ToolRun run = test::RunTool(args);
        EXPECT_EQ(run.status, 73);
        EXPECT_NE(run.err.find("is the same file as the input"), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(me), original);
    }
}

// Binary output to a terminal only with --force; a file name still writes from a terminal.
TEST(ToolOutput, ATerminalTakesBinaryOutputOnlyWhenForced) {
    test::TempDir dir;
    const std::string sample = Quote(kSample);
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"-q convert " + sample + " -", 73},
        {"-q convert " + sample + " /dev/stdout", 73},
        {"-q convert " + sample + " /dev/tty", 73},
        {"-q draw " + sample + " -", 73},
        {"-q convert " + sample + " - --force", 0},
        {"-q draw " + sample + " /dev/tty -f", 0},
        {"-q convert " + sample + " " + Quote((dir / "out.bmp").string()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const test::ToolRun run = test::RunToolOnTerminal(c.args);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(run.out.find("is a terminal") != std::string::npos, c.status == 73) << run.out;
        if (c.status == 0) {
            EXPECT_EQ(run.out.find("is a terminal"), std::string::npos);
        }
    }
    EXPECT_TRUE(fs::exists(dir / "out.bmp"));
}

// The status of the tool run with ORVANE_TEST_RAISE set to `raise` (and the signal `ignored`
// ignored, as nohup ignores SIGHUP): the signal that ended it, or -1 for an exit.
int SignalOfRun(const std::string& raise, const std::vector<std::string>& args, int ignored = 0) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signo, signo == ignored ? SIG_IGN : SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setenv("ORVANE_TEST_RAISE", raise.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stderr);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    return WIFSIGNALED(raw) ? WTERMSIG(raw) : -1;
}

// SIGINT, SIGTERM and SIGHUP at the first byte, in the middle and after the last byte of a
// 12 MB write, through an unnamed and a named temporary file: the process ends by the signal
// (status 128 + its number in a shell), the existing file keeps its bytes, and the folder holds
// no temporary file.
TEST(ToolOutput, AStopSignalDuringAWriteLeavesNothingBehind) {
    test::TempDir dir;
    constexpr std::uint32_t kSide = 2048;
    const std::string big =
        dir.Write("big.png", test::PngWriter()
                                 .Ihdr(kSide, kSide, 8, 2)
                                 .Idat(test::Deflate(Bytes(kSide * (1 + 3 * kSide), 0), 1))
                                 .Iend()
                                 .bytes());
    const std::uint64_t total = 54 + std::uint64_t{kSide} * kSide * 3;
    fs::create_directory(dir / "out");
    const std::string target = (dir / "out" / "kept.bmp").string();
    const Bytes old = Text("old");
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        for (const std::uint64_t at : {std::uint64_t{0}, total / 2, total}) {
            for (const std::string road : {"", "@named"}) {
                const std::string raise = std::to_string(signo) + "@" + std::to_string(at) + road;
                SCOPED_TRACE(raise);
                std::ofstream(target, std::ios::binary) << "old";
                EXPECT_EQ(SignalOfRun(raise, {"-q", "convert", big, target}), signo);
                EXPECT_EQ(ReadAll(target), old);
                EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), {}), 1);
            }
        }
    }
    // Without a signal the same write replaces the file; so it does when the signal comes but
    // the tool was started ignoring it (SIGHUP under nohup, SIGINT in a background job).
    EXPECT_EQ(SignalOfRun("0@" + std::to_string(total + 1), {"-q", "convert", big, target}), -1);
    EXPECT_EQ(ReadAll(target).size(), total);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        for (const std::string road : {"", "@named"}) {
            const std::string raise =
                std::to_string(signo) + "@" + std::to_string(total / 2) + road;
            SCOPED_TRACE("ignored " + raise);
            std::ofstream(target, std::ios::binary) << "old";
            EXPECT_EQ(SignalOfRun(raise, {"-q", "convert", big, target}, signo), -1);
            EXPECT_EQ(ReadAll(target).size(), total);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), {}), 1);
        }
    }
}

// Each format by its extension or --format, the pixels as the BMP of the same file holds them;
// what a format cannot hold, and extensions of other formats, refused.
TEST(ToolOutput, ConvertWritesEachFormatByNameOrSwitch) {
    test::TempDir dir;
    const auto suite = [](const std::string& name) {
        return (test::SuiteDir() / (name + ".png")).string();
    };
    // The oracle: libpng's bitmap of the file, its rows top first as red, green, blue (alpha).
    const auto expected = [](const std::string& file, int channels) {
        const PNGBITMAP b = test::ReferenceDecode(fs::path(file)).bitmap;
        const std::size_t stride = b.Bits.size() / static_cast<std::size_t>(b.Header.biHeight);
        Bytes out;
        for (std::int32_t y = b.Header.biHeight - 1; y >= 0; --y) {
            for (std::int32_t x = 0; x < b.Header.biWidth; ++x) {
                const int bits = b.Header.biBitCount;
                std::uint8_t rgba[4] = {0, 0, 0, 255};
                const std::uint8_t* p = b.Bits.data() + static_cast<std::size_t>(y) * stride;
                if (bits == 8) {
                    const RGBQUAD q = b.Palette[p[x]];
                    rgba[0] = q.rgbRed;
                    rgba[1] = q.rgbGreen;
                    rgba[2] = q.rgbBlue;
                } else {
                    const std::uint8_t* px = p + static_cast<std::size_t>(x) * (bits / 8);
                    rgba[0] = px[2];
                    rgba[1] = px[1];
                    rgba[2] = px[0];
                    rgba[3] = bits == 32 ? px[3] : 255;
                }
                out.insert(out.end(), rgba, rgba + channels);
            }
        }
        return out;
    };
    struct Case {
        std::string file;
        std::string out;
        std::string head; ///< empty: refused
        int channels;
    };
    const Case cases[] = {
        {suite("basn6a08"), "a.pam",
         "P7\nWIDTH 32\nHEIGHT 32\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 4},
        {suite("basn2c08"), "c.PAM",
         "P7\nWIDTH 32\nHEIGHT 32\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", 3},
        {suite("basn0g08"), "g.pam",
         "P7\nWIDTH 32\nHEIGHT 32\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", 1},
        {suite("basn3p08"), "p.ppm", "P6\n32 32\n255\n", 3},
        {suite("basn2c08"), "c.out --format ppm", "P6\n32 32\n255\n", 3},
        {suite("basn0g08"), "g.pgm", "P5\n32 32\n255\n", 1},
        {suite("basn6a08"), "a.ppm", "", 0},
        {suite("basn2c08"), "c.pgm", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const test::ToolRun run =
            test::RunTool("convert " + Quote(c.file) + " " + (dir / "").string() + c.out);
        const fs::path written = dir / c.out.substr(0, c.out.find(' '));
        if (c.head.empty()) {
            EXPECT_EQ(run.status, 73);
            EXPECT_NE(run.err.find("cannot hold"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(written));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadAll(written), Concat(Text(c.head), expected(c.file, c.channels)));
    }
    for (const std::string out : {"out.png", "out.jpg", "out.Png"}) {
        const test::ToolRun run =
            test::RunTool("convert " + Quote(kSample) + " " + Quote((dir / out).string()));
        EXPECT_EQ(run.status, 64) << out;
        EXPECT_NE(run.err.find("cannot write ." + out.substr(4) + " files"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(dir / out));
    }
    // --format writes what it names under any name.
    EXPECT_EQ(test::RunTool("convert " + Quote(kSample) + " " + Quote((dir / "x.png").string()) +
                            " --format bmp")
                  .status,
              0);
    EXPECT_EQ(ReadAll(dir / "x.png").at(0), 'B');
}

} // namespace
} // namespace orvane
