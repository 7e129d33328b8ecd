// The parallel inflater as a road of the load: each file's bitmap built from its stored chunks
// (BuildBitmap, the whole decode after the chunk loop) by the best single-stream road (the road
// the load takes with the parallel road turned off), by the parallel road forced on with 2, 4
// and 6 threads, by the road the default shape chooses and by one thread; then the whole load
// (LoadFile) with the default options against the whole load with three threads (the
// single-stream road, since the parallel road needs four parts; the road it took is printed).
// Median wall and CPU time (the process's, all threads) of interleaved rounds, the ratio of each to
// the single-stream road, the parts inflated, the working memory of each road (the peak heap of one
// build beside the bitmap it returns; the chunk store was allocated before), and a check that every
// road built the same bitmap.
//   orvane_bench_parallel_road [--rounds N] [--part-bytes N] [--memory N] [--threads N,N...]
//                              FILE.png...
// (--part-bytes: the parts' most stored bytes on the forced parallel road, 1 MiB by default;
// --memory: that road's working memory, ring and parts, the default shape's by default;
// --threads: the forced road's thread counts, 2,4,6 by default. "stop" marks a road whose guessed
// parts did not pay, the rest of its stream decoded in order.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "alloc/counting_allocator.h"
#include "decode/build_bitmap.h"
#include "image/cpng.h"
#include "median.h"

namespace {

using orvane::BuildBitmap;
using orvane::cPNG;
using orvane::LoadOptions;
using orvane::PNGBITMAP;
using orvane::RoadChoice;
using orvane::RowPipelineShape;
using Clock = std::chrono::steady_clock;

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Way {
    std::string name;
    RowPipelineShape shape;
    LoadOptions options;
    std::vector<double> wall, cpu;
    RoadChoice road;
    bool same = true;
    double workingMiB = 0;
};

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

} // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::size_t partBytes = RowPipelineShape{}.parallelPartBytes;
    std::size_t memory = RowPipelineShape{}.parallelMemoryBytes;
    std::vector<int> threadCounts{2, 4, 6};
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else if (std::strcmp(argv[k], "--part-bytes") == 0 && k + 1 < argc) {
            partBytes = std::max<std::size_t>(1, std::strtoull(argv[++k], nullptr, 10));
        } else if (std::strcmp(argv[k], "--memory") == 0 && k + 1 < argc) {
            memory = std::max<std::size_t>(1, std::strtoull(argv[++k], nullptr, 10));
        } else if (std::strcmp(argv[k], "--threads") == 0 && k + 1 < argc) {
            threadCounts.clear();
            const char* at = argv[++k];
            for (char* next = nullptr;; at = next + (*next == ',' ? 1 : 0)) {
                const long n = std::strtol(at, &next, 10);
                if (next == at) {
                    break;
                }
                threadCounts.push_back(std::max(2, static_cast<int>(n)));
            }
        } else {
            files.emplace_back(argv[k]);
        }
    }
    std::printf("%-22s %-38s %9s %9s %7s %7s %5s %7s %s %s\n", "file", "road", "wall ms", "cpu ms",
                "speed", "cpu x", "parts", "work MiB", "same", "stop");
    for (const std::string& file : files) {
        cPNG png;
        if (png.LoadFile(file) != orvane::pngeSucceeded) {
            std::printf("%s: does not load\n", file.c_str());
            continue;
        }
        std::vector<Way> ways;
        ways.push_back({"single stream", {.parallelFrom = kNever}, {}, {}, {}, {}, true});
        for (const int threads : threadCounts) {
            ways.push_back({"parallel, " + std::to_string(threads) + " threads",
                            {.parallelFrom = 0,
                             .parallelMinParts = 2,
                             .parallelPartBytes = partBytes,
                             .parallelMemoryBytes = memory},
                            {.Threads = threads},
                            {},
                            {},
                            {},
                            true});
        }
        ways.push_back({"default", {}, {}, {}, {}, {}, true});
        ways.push_back({"one thread", {}, {.Threads = 1}, {}, {}, {}, true});
        const auto noEvents = [](std::int32_t) {};
        PNGBITMAP reference;
        // Whole loads: the default options, and three threads, which the road of this build's
        // default shape does not take (fewer parts than it needs): the single-stream road.
        const LoadOptions threeThreads{.Threads = 3};
        RoadChoice threeRoad;
        BuildBitmap(png.Chunks(), png.Header(), threeThreads, noEvents, {}, &threeRoad);
        for (Way& way : ways) {
            const orvane::test::CountAllocations counting;
            const PNGBITMAP bitmap =
                BuildBitmap(png.Chunks(), png.Header(), way.options, noEvents, way.shape, nullptr);
            way.workingMiB =
                static_cast<double>(counting.Stats().peakLive - bitmap.Bits.size()) / (1 << 20);
        }
        std::vector<double> loadWall, loadThreeWall;
        for (int r = 0; r < rounds + 1; ++r) { // the first round warms up
            for (Way& way : ways) {
                const double c0 = CpuMs();
                const auto t0 = Clock::now();
                PNGBITMAP bitmap = BuildBitmap(png.Chunks(), png.Header(), way.options, noEvents,
                                               way.shape, &way.road);
                const double wall =
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const double cpu = CpuMs() - c0;
                if (r == 0 && &way == &ways.front()) {
                    reference = std::move(bitmap);
                } else if (r == 0) {
                    way.same = bitmap.Bits == reference.Bits;
                }
                if (r > 0) {
                    way.wall.push_back(wall);
                    way.cpu.push_back(cpu);
                }
            }
            for (const bool three : {false, true}) {
                cPNG load;
                if (three) {
                    load.SetOptions(threeThreads);
                }
                const auto t0 = Clock::now();
                load.LoadFile(file);
                if (r > 0) {
                    (three ? loadThreeWall : loadWall)
                        .push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                }
            }
        }
        const std::string name = file.substr(file.find_last_of('/') + 1);
        const double baseWall = orvane::bench::Median(ways.front().wall);
        const double baseCpu = orvane::bench::Median(ways.front().cpu);
        for (const Way& way : ways) {
            const double wall = orvane::bench::Median(way.wall);
            const double cpu = orvane::bench::Median(way.cpu);
            const std::string road = way.name + " (" + orvane::RoadName(way.road.road) + ")";
            std::printf("%-22s %-38s %9.1f %9.1f %6.2fx %6.2fx %5u %8.2f %-4s %s\n", name.c_str(),
                        road.c_str(), wall, cpu, baseWall / wall, cpu / baseCpu, way.road.parts,
                        way.workingMiB, way.same ? "yes" : "NO",
                        way.road.stoppedGuessing ? "stop" : "");
        }
        const double whole = orvane::bench::Median(loadWall);
        const double wholeThree = orvane::bench::Median(loadThreeWall);
        std::printf("%-22s %-38s %9.1f %9s %6.2fx\n", name.c_str(), "whole load, default", whole,
                    "", wholeThree / whole);
        const std::string three =
            std::string("whole load, 3 threads (") + orvane::RoadName(threeRoad.road) + ")";
        std::printf("%-22s %-38s %9.1f %9s %6.2fx\n", name.c_str(), three.c_str(), wholeThree, "",
                    1.0);
    }
    return 0;
}
