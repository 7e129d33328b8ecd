// The count of cores free now: the host's texts parsed, the figures turned into a count, and the
// figures read from a tree laid out as /proc is, so that no test depends on this machine's load.
// The busy-cores road is held here to the figures that must lead to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/core_figures.h"
#include "decode/road.h"
#include "support/png_writer.h"

namespace orvane {
namespace {

TEST(CoreFigures, RunningTasksAreReadFromLoadAvg) {
    struct Case {
        const char* text;
        unsigned running;
    };
    const Case cases[] = {
        {"0.61 0.52 0.40 3/296 15107\n", 3},
        {"12.00 9.10 8.00 12/1024 9", 12},
        {"0.00 0.00 0.00 0/80 1\n", 0},
        {"", 0},
        {"0.61 0.52 0.40", 0},
        {"0.61 0.52 0.40 ", 0},
        {"0.61 0.52 0.40 3", 0},               // no task count after it
        {"0.61 0.52 0.40 x/296 15107", 0},     // not a number
        {"0.61 0.52 0.40 -3/296 15107", 0},    // not a count
        {"0.61 0.52 0.40 99999999999/2 1", 0}, // beyond an unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunningInLoadAvg(c.text), c.running);
    }
}

TEST(CoreFigures, ATaskRunsWhenItsStateIsR) {
    struct Case {
        const char* text;
        bool running;
    };
    const Case cases[] = {
        {"1234 (orvane) R 1 1234 1234 0 -1", true},
        {"1234 (orvane) S 1 1234 1234 0 -1", false},
        {"1234 (orvane) D 1 1234 1234 0 -1", false},
        {"1234 (a) R) S 1 1234", false}, // the state follows the last ')' of the name
        {"1234 (load (R) x) R 1", true},
        {"1234 (orvane) R", true},
        {"1234 (orvane) ", false},
        {"1234 orvane R 1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunningInTaskStat(c.text), c.running);
    }
}

TEST(CoreFigures, TheFreeCoresAreCountedByTheTasksThatMayHoldThem) {
    struct Case {
        const char* name;
        CoreFigures figures;
        unsigned free;
    };
    const Case cases[] = {
        {"nothing known", {4, 0, 0, 0}, 4},
        {"an idle machine", {6, 6, 1, 0}, 6},
        {"three other tasks on six cores", {6, 6, 4, 0}, 3},
        {"six loads on six cores", {6, 6, 6, 0}, 1},
        {"more tasks than cores", {4, 4, 20, 0}, 1},
        {"the machine's count and this process's: the tighter", {6, 6, 2, 4}, 3},
        // A narrower affinity: the machine's tasks may all be pinned elsewhere.
        {"two of 15 cores, the machine over-committed", {2, 15, 40, 1}, 2},
        {"two of 15 cores, another thread of this process running", {2, 15, 0, 2}, 1},
        {"more running threads of this process than its cores", {2, 15, 0, 5}, 1},
        {"the machine's cores not known", {4, 0, 9, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoresFreeNow(c.figures), c.free);
    }
}

TEST(CoreFigures, AProcessStatGivesItsThreadCount) {
    struct Case {
        const char* text;
        unsigned threads;
    };
    const Case cases[] = {
        {"30356 (cat) R 30353 30353 4114 0 -1 4194304 98 0 0 0 0 0 0 0 20 0 1 0 4513885", 1},
        {"7 (load (x) y) S 1 7 7 0 -1 4194560 5120 0 0 0 31 4 0 0 20 0 12 0 99", 12},
        {"7 (a) b) S 1 7 7 0 -1 4194560 5120 0 0 0 31 4 0 0 20 0 3 0", 3},
        {"30356 (cat) R 30353 30353 4114 0 -1 4194304 98 0 0 0 0 0 0 0 20 0 1", 0}, // cut short
        {"30356 (cat) R 30353 30353 4114 0 -1 4194304 98 0 0 0 0 0 0 0 20 0 x 0", 0},
        {"30356 (cat) R 1 2", 0},
        {"30356 cat R 30353 30353 4114 0 -1 4194304 98 0 0 0 0 0 0 0 20 0 1 0", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ThreadsInProcessStat(c.text), c.threads);
    }
}

// A folder laid out as /proc is: loadavg, self/stat when `selfStat` is given, and
// self/task/N/stat for each thread of `states`.
class ProcTree {
public:
    ProcTree(const std::string& loadavg, const std::string& states,
             const std::string& selfStat = {}) {
        if (!loadavg.empty()) {
            Write(dir_.path() / "loadavg", loadavg);
        }
        if (!selfStat.empty()) {
            std::filesystem::create_directories(dir_.path() / "self");
            Write(dir_.path() / "self" / "stat", selfStat);
        }
        const std::filesystem::path tasks = dir_.path() / "self" / "task";
        std::filesystem::create_directories(tasks);
        for (std::size_t i = 0; i < states.size(); ++i) {
            const std::string id = std::to_string(1000 + i);
            std::filesystem::create_directory(tasks / id);
            Write(tasks / id / "stat", id + " (load x) " + states[i] + " 1 1000 1000 0 -1 4194560");
        }
    }
    std::string Path() const { return dir_.path().string(); }

private:
    static void Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    test::TempDir dir_;
};

// The witness of the busy-cores road: the figures of a fixture tree, counted as a load counts
// them (FreeCores), give the road each row names.
TEST(CoreFigures, ReadFromTheProcessFilesTheyChooseTheRoad) {
#if !defined(__linux__)
    GTEST_SKIP() << "the figures are read on Linux only";
#endif
    const PNGHEADER large = test::Header(1024, 1024, 8, 6);
    struct Case {
        const char* name;
        std::string loadavg;
        std::string threads; // the state of each thread of this process
        unsigned usable;
        unsigned online;
        CoreFigures figures;
        RoadChoice road;
    };
    const Case cases[] = {
        {"an idle machine",
         "0.00 0.01 0.05 1/296 15107\n",
         "RS",
         6,
         6,
         {6, 6, 1, 0}, // the threads are not read: the machine's count says as much
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"six loads on six cores",
         "6.02 5.90 5.10 6/301 15107\n",
         "RRRRRR",
         6,
         6,
         {6, 6, 6, 0},
         {Road::FusedRing, RoadReason::CoresBusy}},
        {"a load alone on 2 of 15 cores, the machine over-committed elsewhere",
         "17.00 16.00 15.00 17/300 1\n",
         "RSS",
         2,
         15,
         {2, 15, 0, 1}, // the machine's count is not read: it cannot say where its tasks run
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"two loads of this process on its 2 of 15 cores",
         "3.00 3.00 3.00 3/300 1\n",
         "RSRS",
         2,
         15,
         {2, 15, 0, 2},
         {Road::FusedRing, RoadReason::CoresBusy}},
        {"a process of one core: nothing read",
         "9.00 9.00 9.00 9/300 1\n",
         "RR",
         1,
         15,
         {1, 15, 0, 0},
         {Road::FusedRing, RoadReason::OneCore}},
        {"no process files",
         "",
         "",
         4,
         8,
         {4, 8, 0, 0},
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"no loadavg, all cores usable",
         "",
         "RR",
         4,
         4,
         {4, 4, 0, 0},
         {Road::WorkerRing, RoadReason::LargeImage}},
        {"a garbled loadavg",
         "busy\n",
         "RR",
         4,
         4,
         {4, 4, 0, 0},
         {Road::WorkerRing, RoadReason::LargeImage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcTree proc(c.loadavg, c.threads);
        const CoreFigures figures = ReadCoreFigures(proc.Path(), c.usable, c.online);
        EXPECT_EQ(figures, c.figures);
        const unsigned cores = CoresFreeNow(figures);
        const RoadChoice got =
            ChooseRoad(large, 32, {}, {true, cores, cores < c.usable}, RowPipelineShape{});
        const RoadChoice want =
            WorkerThreadBuilt() ? c.road : RoadChoice{Road::FusedRing, RoadReason::NoThreadsBuilt};
        EXPECT_EQ(got, want) << RoadName(got.road) << ", " << RoadReasonName(got.reason);
    }
}

// The threads are read no further than the count needs, and never beyond kMostTasksRead files.
TEST(CoreFigures, TheThreadsAreReadOnlyAsFarAsNeeded) {
#if !defined(__linux__)
    GTEST_SKIP() << "the figures are read on Linux only";
#endif
    const std::string load = "1.00 1.00 1.00 2/100 1\n";
    EXPECT_EQ(ReadCoreFigures(ProcTree(load, "RRRRR").Path(), 2, 15).ownRunning, 2U);
    EXPECT_EQ(ReadCoreFigures(ProcTree(load, std::string(100, 'R')).Path(), 100, 200).ownRunning,
              kMostTasksRead);
}

// A process whose own stat file counts one thread is the caller alone: its threads' files are not
// read (here they would say otherwise). Any other count, or no count, reads them.
TEST(CoreFigures, AProcessOfOneThreadCountsItselfFromItsStat) {
#if !defined(__linux__)
    GTEST_SKIP() << "the figures are read on Linux only";
#endif
    const std::string load = "1.00 1.00 1.00 2/100 1\n";
    const auto stat = [](const char* threads) {
        return std::string("1000 (load x) R 1 1000 1000 0 -1 4194560 10 0 0 0 1 1 0 0 20 0 ") +
               threads + " 0 5";
    };
    EXPECT_EQ(ReadCoreFigures(ProcTree(load, "RRR", stat("1")).Path(), 4, 15).ownRunning, 1U);
    EXPECT_EQ(ReadCoreFigures(ProcTree(load, "RRR", stat("3")).Path(), 4, 15).ownRunning, 3U);
    EXPECT_EQ(ReadCoreFigures(ProcTree(load, "RRR", "garbled").Path(), 4, 15).ownRunning, 3U);
}

TEST(CoreFigures, ThisMachinesCountStaysWithinTheUsableCores) {
    const unsigned free = FreeCores();
    EXPECT_GE(free, 1U);
    EXPECT_LE(free, UsableCores());
}

} // namespace
} // namespace orvane
