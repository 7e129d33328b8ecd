// The output writer shared by the tool and soft::SaveBmp: a regular file (or the file a symbolic
// link leads to) replaced whole, anything else written where it is, nothing left on failure.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/output_file.h"
#include "platform/soft_device.h"
#include "support/png_writer.h"
#include "support/read_all.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;

const Bytes kPayload = {'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};

std::size_t Entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(OutputFile, RegularFilesAndLinksToThemAreReplacedWhole) {
    struct Case {
        const char* name;
        // Makes what the output path names in `dir`; returns the path to write and the file
        // whose content must become the payload.
        std::function<std::pair<fs::path, fs::path>(const fs::path& dir)> make;
        mode_t expectedMode; ///< permission bits of the written file
    };
    const mode_t mask = ::umask(022);
    const Case cases[] = {
        {"a new file",
         [](const fs::path& d) {
             return std::pair{d / "new.bmp", d / "new.bmp"};
         },
         0644},
        {"an existing file keeps mode 600",
         [](const fs::path& d) {
             std::ofstream(d / "old.bmp") << "old";
             fs::permissions(d / "old.bmp", fs::perms::owner_read | fs::perms::owner_write);
             return std::pair{d / "old.bmp", d / "old.bmp"};
         },
         0600},
        {"a symbolic link: its target replaced, the link kept",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             std::ofstream(d / "sub" / "target.bmp") << "old";
             fs::permissions(d / "sub" / "target.bmp", fs::perms(0640));
             fs::create_symlink("sub/target.bmp", d / "link.bmp");
             return std::pair{d / "link.bmp", d / "sub" / "target.bmp"};
         },
         0640},
        {"a chain of two links, relative to their folders",
         [](const fs::path& d) {
             fs::create_directory(d / "a");
             fs::create_directory(d / "b");
             std::ofstream(d / "b" / "target.bmp") << "old";
             fs::create_symlink("../b/target.bmp", d / "a" / "inner");
             fs::create_symlink("a/inner", d / "outer");
             return std::pair{d / "outer", d / "b" / "target.bmp"};
         },
         0644},
        {"a link to a file that does not exist yet creates that file",
         [](const fs::path& d) {
             fs::create_symlink("made.bmp", d / "dangling");
             return std::pair{d / "dangling", d / "made.bmp"};
         },
         0644},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const auto [path, target] = c.make(dir.path());
        const bool wasLink = fs::is_symlink(path);
        const std::size_t before = Entries(dir.path()) + (fs::exists(target) ? 0 : 1);
        const platform::WriteOutcome outcome = platform::WriteOutput(path.string(), kPayload);
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.failure;
        EXPECT_EQ(ReadAll(target), kPayload) << c.name;
        EXPECT_EQ(fs::is_symlink(path), wasLink) << c.name;
        EXPECT_TRUE(S_ISREG(ModeOf(target))) << c.name;
        EXPECT_EQ(ModeOf(target) & 07777, c.expectedMode) << c.name;
        // No temporary file beside the link or the target.
        EXPECT_EQ(Entries(dir.path()), before) << c.name;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << c.name << ": " << entry.path();
        }
    }
    ::umask(mask);
}

// What replacing an existing file keeps, as the README states it: the permission bits but never
// a set-user-ID or set-group-ID bit; the owner and group when run as root (the caller's
// otherwise); and, the new file being another file, the old content under its other hard links.
TEST(OutputFile, AReplacementKeepsThePermissionBitsAndOwnerOnly) {
    test::TempDir dir;
    const fs::path target = dir / "tool.bmp";
    const fs::path other = dir / "other-link";
    std::ofstream(target) << "old";
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), 06750), 0);
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    const platform::WriteOutcome outcome = platform::WriteOutput(target.string(), kPayload);
    ASSERT_TRUE(outcome) << outcome.failure;
    EXPECT_EQ(ReadAll(target), kPayload);
    EXPECT_EQ(ModeOf(target) & 07777, 0750u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, root ? 1234u : ::geteuid());
    EXPECT_EQ(st.st_gid, root ? 5678u : ::getegid());
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadAll(other), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ModeOf(other) & 07777, 06750u);
}

TEST(OutputFile, DevicesAndFifosAreWrittenNotReplaced) {
    // /dev/null takes everything and stays the device.
    ASSERT_TRUE(platform::WriteOutput("/dev/null", kPayload));
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));

    // A FIFO: its reader gets the bytes, and the FIFO stays.
    test::TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::future<Bytes> read = std::async(std::launch::async, [&fifo] { return ReadAll(fifo); });
    const platform::WriteOutcome outcome = platform::WriteOutput(fifo.string(), kPayload);
    EXPECT_TRUE(outcome) << outcome.failure;
    EXPECT_EQ(read.get(), kPayload);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_EQ(Entries(dir.path()), 1u);
}

// Pieces of many sizes, empty ones among them and more than one call takes, with a piece larger
// than a pipe holds; `whole` is what they make one after the other.
struct PieceSet {
    std::vector<Bytes> owned;
    std::vector<platform::ByteView> views;
    Bytes whole;
};

PieceSet ManyPieces() {
    PieceSet set;
    const std::size_t sizes[] = {0, 1,    54, 0,     300 * 1024, 3,          0, 4096, 7,
                                 1, 0,    2,  65536, 5,          0,          9, 11,   13,
                                 0, 1024, 17, 0,     1,          200 * 1024, 0};
    std::uint8_t next = 1;
    for (const std::size_t size : sizes) {
        Bytes piece(size);
        for (std::uint8_t& b : piece) {
            b = next;
            next = static_cast<std::uint8_t>(next * 7 + 3);
        }
        set.whole.insert(set.whole.end(), piece.begin(), piece.end());
        set.owned.push_back(std::move(piece));
    }
    for (const Bytes& piece : set.owned) {
        set.views.emplace_back(piece);
    }
    return set;
}

TEST(OutputFile, PiecesArriveInOrderAsOneOutput) {
    const PieceSet set = ManyPieces();
    test::TempDir dir;
    const fs::path file = dir / "out.bmp";
    const platform::WriteOutcome outcome = platform::WriteOutput(file.string(), set.views);
    ASSERT_TRUE(outcome) << outcome.failure;
    EXPECT_EQ(ReadAll(file), set.whole);

    // Standard output as a non-blocking pipe, which takes at most what it holds per call: every
    // call but the last stops inside a piece.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::future<Bytes> read = std::async(std::launch::async, [reader = ends[0]] {
        Bytes got;
        std::uint8_t block[1000]; // smaller than a pipe's buffer: the writer outruns the reader
        for (::ssize_t n; (n = ::read(reader, block, sizeof block)) != 0;) {
            if (n > 0) {
                got.insert(got.end(), block, block + n);
            } else if (errno != EINTR) {
                break;
            }
        }
        return got;
    });
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(::dup2(ends[1], STDOUT_FILENO), 0);
    ::close(ends[1]);
    const platform::WriteOutcome piped = platform::WriteOutput("-", set.views);
    ::dup2(saved, STDOUT_FILENO); // the pipe's last writer goes: the reader sees its end
    ::close(saved);
    EXPECT_TRUE(piped) << piped.failure;
    EXPECT_EQ(read.get(), set.whole);
    ::close(ends[0]);
}

TEST(OutputFile, FailuresLeaveNothingBehind) {
    test::TempDir dir;
    std::ofstream(dir / "kept.bmp") << "old";
    fs::create_directory(dir / "folder");
    struct Case {
        std::string path;
        bool devFull; ///< a device that refuses every byte: it must still be a device after
    };
    const Case cases[] = {
        {(dir / "no" / "such" / "folder.bmp").string(), false},
        {(dir / "folder").string(), false}, // a folder is refused, not replaced
        {"", false},
        {"/dev/full", true},
    };
    for (const Case& c : cases) {
        const platform::WriteOutcome outcome = platform::WriteOutput(c.path, kPayload);
        EXPECT_FALSE(outcome) << c.path;
        EXPECT_FALSE(outcome.failure.empty()) << c.path;
        if (c.devFull) {
            EXPECT_TRUE(S_ISCHR(ModeOf(c.path)));
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(Entries(dir / "folder"), 0u);
    EXPECT_EQ(Entries(dir.path()), 2u);

    // A write cut short by the file-size limit: the existing file keeps its old bytes and no
    // temporary file stays. The limit is set in a shell of its own, which then runs the tool.
    const std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 1; exec '" +
                                std::string(ORVANE_TOOL_PATH) + "' convert " +
                                test::Quote(test::SamplePath()) + " " +
                                test::Quote((dir / "kept.bmp").string()) + "\" 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(limited.c_str())), 73);
    EXPECT_EQ(ReadAll(dir / "kept.bmp"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(Entries(dir.path()), 2u);
}

TEST(OutputFile, SaveBmpWritesThroughTheSameWriter) {
    test::TempDir dir;
    std::ofstream(dir / "target.bmp") << "old";
    fs::permissions(dir / "target.bmp", fs::perms(0600));
    fs::create_symlink("target.bmp", dir / "link.bmp");
    soft::SurfaceDC dc(3, 2);
    ASSERT_TRUE(dc);
    std::string failure;
    ASSERT_TRUE(soft::SaveBmp(dc.hdc(), (dir / "link.bmp").string(), failure)) << failure;
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_EQ(ReadAll(dir / "target.bmp").size(), 54u + 2u * 12u); // rows of 9 bytes padded to 12
    EXPECT_EQ(ModeOf(dir / "target.bmp") & 07777, 0600u);
    EXPECT_FALSE(soft::SaveBmp(dc.hdc(), "/dev/full", failure));
    EXPECT_NE(failure.find("space"), std::string::npos) << failure;
}

// The two roads of a replacement, each seen from inside the write: the unnamed temporary file
// leaves no name in the folder while its bytes go, the named one is the only other entry; both
// end with the payload under the target's name and nothing else.
TEST(OutputFile, TheTemporaryFileHasANameOnlyOnTheNamedRoad) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        test::TempDir dir;
        std::ofstream(dir / "target.bmp") << "old";
        std::vector<std::size_t> entries;
        platform::WriteWatch watch;
        watch.unnamed = unnamed;
        watch.step = 3;
        watch.progress = [&](std::uint64_t) { entries.push_back(Entries(dir.path())); };
        ASSERT_TRUE(platform::WriteOutput((dir / "target.bmp").string(), kPayload, watch));
        EXPECT_EQ(entries, std::vector<std::size_t>(4, unnamed ? 1u : 2u)); // 0, 3, 6, 9 bytes
        EXPECT_EQ(ReadAll(dir / "target.bmp"), kPayload);
        EXPECT_EQ(Entries(dir.path()), 1u);
    }
}

// A stop signal raised during the write, with a handler that lets the process live on: the
// write fails naming it, the target keeps its bytes, no temporary file stays, and the signal
// reaches the handler once the write is over.
TEST(OutputFile, AStopSignalEndsTheWriteAndReachesItsHandlerAfter) {
    static volatile std::sig_atomic_t heard = 0;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = [](int signo) { heard = signo; };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &action, &previous), 0);
    for (const bool unnamed : {true, false}) {
        test::TempDir dir;
        std::ofstream(dir / "target.bmp") << "old";
        heard = 0;
        platform::WriteWatch watch;
        watch.unnamed = unnamed;
        watch.step = 3;
        watch.progress = [&](std::uint64_t written) {
            if (written == 3) {
                std::raise(SIGHUP);
                EXPECT_EQ(heard, 0); // held while the temporary file exists
            }
        };
        const platform::WriteOutcome outcome =
            platform::WriteOutput((dir / "target.bmp").string(), kPayload, watch);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.failure, "interrupted by SIGHUP");
        EXPECT_EQ(heard, SIGHUP);
        EXPECT_EQ(ReadAll(dir / "target.bmp"), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(Entries(dir.path()), 1u);
    }
    ::sigaction(SIGHUP, &previous, nullptr);
}

} // namespace
} // namespace orvane
