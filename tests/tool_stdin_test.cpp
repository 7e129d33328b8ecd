// Standard input read as it comes: a load of "-" gives the verdict of the same bytes as a file,
// and reads no further than that verdict needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/png_writer.h"
#include "support/read_all.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::Quote;

struct StdinRun {
    int status = -1;
    std::string out;
    std::int64_t consumed = -1; ///< where standard input's file offset stood after the run
};

// Runs the tool with the file at `path` as its standard input, shared with this process, so
// that the offset it leaves shows how much it read.
StdinRun RunOnStdin(const std::string& path, const std::vector<std::string>& args) {
    StdinRun run;
    test::TempDir dir;
    const std::string out = (dir / "out").string();
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in, STDIN_FILENO);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(ORVANE_TOOL_PATH)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(ORVANE_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.consumed = ::lseek(in, 0, SEEK_CUR);
    ::close(in);
    const Bytes bytes = test::ReadAll(out);
    run.out.assign(bytes.begin(), bytes.end());
    return run;
}

// Runs the tool with the file at `path` poured into a pipe as its standard input, so that it
// cannot know the input's size and holds it as it comes.
test::ToolRun RunOnPipe(const std::string& path, const std::string& args) {
    test::ToolRun run;
    FILE* pipe = ::popen(
        ("cat " + Quote(path) + " | '" + ORVANE_TOOL_PATH + "' " + args + " 2>/dev/null").c_str(),
        "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Each input on standard input (a file redirected, and poured into a pipe) and as a file: the
// same JSON but for its name; a refusal that needs nothing further stops the reading at its
// record.
TEST(ToolStdin, TheVerdictOfTheFileReadingNoFurtherThanItNeeds) {
    test::TempDir dir;
    const Bytes sample = test::ReadAll(test::SamplePath());
    const std::size_t sampleEnd = sample.size();
    // 300 MB of zeros, sparse: no disk is written.
    const std::string zeros = (dir / "zeros").string();
    {
        std::ofstream(zeros, std::ios::binary).put('\0');
        std::filesystem::resize_file(zeros, 300'000'000);
    }
    const Bytes negative =
        test::PngWriter().Ihdr(4, 4, 8, 2).Chunk("IDAT", {}, 0x80000001u).Raw(Bytes(64)).bytes();
    const Bytes pastEnd =
        test::PngWriter().Ihdr(4, 4, 8, 2).Chunk("IDAT", {}, 0x7FFFFFF0u).Raw(Bytes(64)).bytes();
    Bytes trailing = sample;
    trailing.insert(trailing.end(), 5, 0);
    // An image of 295 KB whose IDAT records' heads lie across 64, 128 and 256 KiB, where a
    // pipe's input, held as it comes, passes from one block to the next; its rows all differ,
    // so that the verdict shows any byte the blocks lose or misplace when joined.
    Bytes rows;
    for (std::uint32_t y = 0; y < 256; ++y) {
        rows.push_back(static_cast<std::uint8_t>(y % 5));
        for (std::uint32_t x = 0; x < 384 * 3; ++x) {
            rows.push_back(static_cast<std::uint8_t>(x * 7 + y * 13));
        }
    }
    // Heads at 65533, 131066 and 262143: the records before them start at 33.
    const Bytes spread = test::PngWriter()
                             .Ihdr(384, 256, 8, 2)
                             .Idat(test::Deflate(rows, 0), {65488, 131009, 262074})
                             .Iend()
                             .bytes();
    struct Case {
        std::string name;
        std::string path;
        std::int64_t consumed; ///< -1: everything
    };
    const Case cases[] = {
        {"zeros", zeros, 8},
        {"negative length", dir.Write("negative.png", negative), 33 + 12},
        {"past the end", dir.Write("past.png", pastEnd), -1},
        {"the sample", test::SamplePath(), static_cast<std::int64_t>(sampleEnd)},
        {"data after IEND", dir.Write("trailing.png", trailing), -1},
        {"no IDAT", dir.Write("noidat.png", test::PngWriter().Ihdr(4, 4, 8, 2).Iend().bytes()), -1},
        {"records across blocks", dir.Write("spread.png", spread), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(c.path));
        for (const std::string sub : {"info", "check"}) {
            const StdinRun redirected = RunOnStdin(c.path, {sub, "--json", "-"});
            const test::ToolRun piped = RunOnPipe(c.path, sub + " --json -");
            const test::ToolRun file = test::RunTool(sub + " --json " + Quote(c.path));
            auto b = nlohmann::ordered_json::parse(file.out);
            b.erase("file");
            // The error names its input.
            const bool error = b["error"].is_string();
            if (error) {
                const std::string text = b["error"];
                EXPECT_NE(text.find(c.path), std::string::npos);
                b.erase("error");
            }
            for (const auto& [road, status, out] :
                 {std::tuple{"redirected", redirected.status, redirected.out},
                  std::tuple{"piped", piped.status, piped.out}}) {
                EXPECT_EQ(status, file.status) << sub << ", " << road;
                auto a = nlohmann::ordered_json::parse(out);
                a.erase("file");
                if (error && a["error"].is_string()) {
                    a.erase("error");
                }
                EXPECT_EQ(a, b) << sub << ", " << road;
            }
            EXPECT_EQ(redirected.consumed, c.consumed < 0 ? size : c.consumed) << sub;
        }
    }
    EXPECT_EQ(Be32(negative, 33), 0x80000001u); // the record read stands where the table says
    // The spread image's heads stand where its comment says, and its data is whole.
    EXPECT_EQ(Be32(spread, 65533), 65521u);
    EXPECT_EQ(Be32(spread, 131066), 131065u);
    EXPECT_EQ(Be32(spread, 262143 + 4), 0x49444154u); // "IDAT"
}

} // namespace
} // namespace orvane
