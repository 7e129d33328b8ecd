// orvane_bench_sizes FOLDER --build NAME [--tsv FILE]: the benchmark of sizes and shapes over the
// images orvane_bench_sizes_set writes. Per image, in rounds after a warm-up, with medians: a
// whole LoadFile of this build, libpng decoding the same bitmap, and ISA-L's inflate floor, as
// milliseconds per megapixel; the icons are timed as one set. Then, where the build has the
// parallel road, its scaling with cores: the bitmap of each large image built from its stored
// chunks with LoadOptions::Threads = N on N cores (N = 1, 2, 4, 6 and all the process may run
// on), beside the automatic choice on all of them. Then the throughput of N loads at once, each on
// its own thread and objects, on N cores (the same N), with automatic threads and with
// Threads = 1, and libpng's, over the corpus, the icons and one 16-megapixel image. Every run of
// N is pinned to the first N cores of the process's own (run it under `taskset -c LIST`). Each
// figure is also written as a line of the TSV file, which bench/sizes_report.py turns into one
// table of every build and the plots.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/cores.h"
#include "bench/median.h"
#include "bench/peers.h"
#include "decode/build_bitmap.h"
#include "decode/road.h"
#include "image/cpng.h"
#include "platform/zlib_binding.h"
#include "support/read_all.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::bench;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The CPU time of the whole process so far (every thread's), in seconds.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

enum Who { kOrvane, kLibpng, kFloor, kWho };
const char* const kWhoNames[kWho] = {"orvane", "libpng", "isal-floor"};

// A set of files timed together: one image, or the icons.
struct Case {
    std::string group;
    std::string name;
    std::vector<fs::path> paths;
    double megapixels = 0;
    bool same = true; // every bitmap equal to libpng's
    std::vector<std::vector<double>> samples = std::vector<std::vector<double>>(kWho);
};

// Appends one figure to the TSV file: its table, set, x (size or count), series and value.
using Record = std::function<void(const char* table, const std::string& set, double x,
                                  const char* who, double value)>;

// Rounds of the ways of timing one thing, one way after another in an order that turns from round
// to round, after `warmup` untimed rounds: `time(way)` gives the seconds of one run of that way,
// or a negative value for a way this run leaves out. The timed rounds' seconds go to
// samples[way], one vector a way.
template <class TimeOne>
void Rounds(int warmup, int rounds, std::vector<std::vector<double>>& samples, TimeOne&& time) {
    const int ways = static_cast<int>(samples.size());
    for (int r = -warmup; r < rounds; ++r) {
        for (int k = 0; k < ways; ++k) {
            const int way = (k + (r < 0 ? 0 : r)) % ways;
            const double s = time(way);
            if (r >= 0 && s >= 0) {
                samples[way].push_back(s);
            }
        }
    }
}

struct Prepared {
    std::vector<FloorInput> floors;
    std::vector<Bytes> outputs;
};

bool LoadWithOrvane(const fs::path& path, const LoadOptions& options, PNGBITMAP* keep = nullptr) {
    auto png = std::make_unique<cPNG>();
    png->SetOptions(options);
    const bool ok = png->LoadFile(path.string()) == pngeSucceeded;
    if (keep != nullptr) {
        *keep = png->Bitmap();
    }
    return ok;
}

// One round of `who` over the whole case, in seconds.
double TimeOnce(const Case& c, int who, Prepared& p, const LoadOptions& options) {
    const Clock::time_point t0 = Clock::now();
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
        switch (who) {
        case kOrvane:
            LoadWithOrvane(c.paths[i], options);
            break;
        case kLibpng: {
            PeerImage image;
            DecodeWithLibpng(c.paths[i].string(), image);
            break;
        }
        default:
            InflateFloor(Floor::Isal, p.floors[i], p.outputs[i]);
            break;
        }
    }
    return Seconds(t0, Clock::now());
}

// Checks every file against libpng and measures its size; false when one cannot be timed.
bool Check(Case& c, Prepared& p, bool floors, const LoadOptions& options) {
    for (const fs::path& path : c.paths) {
        PNGBITMAP ours;
        PeerImage theirs;
        if (!LoadWithOrvane(path, options, &ours) || !DecodeWithLibpng(path.string(), theirs)) {
            std::printf("  skipped %s: %s cannot load %s\n", c.name.c_str(),
                        theirs.bits.empty() ? "libpng" : "Orvane", path.filename().c_str());
            return false;
        }
        c.same =
            c.same && ours.Bits == theirs.bits && ours.Header.biBitCount == theirs.bitsPerPixel;
        c.megapixels += double(ours.Header.biWidth) * ours.Header.biHeight / 1e6;
        if (floors) {
            FloorInput input;
            ReadFloorInput(test::ReadAll(path), input);
            p.outputs.emplace_back(input.expected, 0);
            p.floors.push_back(std::move(input));
        }
    }
    return true;
}

// Rounds of one case, its decoders one after another in an order that turns from round to round.
void TimeCase(Case& c, int warmup, int rounds, bool peers, const LoadOptions& options) {
    Prepared p;
    if (!Check(c, p, peers, options)) {
        return;
    }
    Rounds(warmup, rounds, c.samples,
           [&](int who) { return who != kOrvane && !peers ? -1.0 : TimeOnce(c, who, p, options); });
}

std::vector<fs::path> PngsIn(const fs::path& folder) {
    std::vector<fs::path> paths;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file() && e.path().extension() == ".png") {
            paths.push_back(e.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The wall time of `threads` threads, each loading every file of `paths` `passes` times on
// objects of its own, in seconds.
double LoadsAtOnce(const std::vector<fs::path>& paths, int threads, int passes, int who,
                   const LoadOptions& options) {
    const Clock::time_point t0 = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int pass = 0; pass < passes; ++pass) {
                for (const fs::path& path : paths) {
                    if (who == kOrvane) {
                        LoadWithOrvane(path, options);
                    } else {
                        PeerImage image;
                        DecodeWithLibpng(path.string(), image);
                    }
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    return Seconds(t0, Clock::now());
}

double MegapixelsOf(const std::vector<fs::path>& paths, const LoadOptions& options) {
    double mp = 0;
    for (const fs::path& path : paths) {
        PNGBITMAP bitmap;
        if (LoadWithOrvane(path, options, &bitmap)) {
            mp += double(bitmap.Header.biWidth) * bitmap.Header.biHeight / 1e6;
        }
    }
    return mp;
}

// The parallel road's scaling with cores over `files`: each file's bitmap built from its stored
// chunks (BuildBitmap: the load after its chunk loop, the same for every way) with
// LoadOptions::Threads = N, pinned to the first N of `cores`, for each N of `counts`, and with
// the automatic choice (Threads = 0, the load's own shape) on all of them; interleaved rounds,
// medians, the speed-up of each over Threads = 1 (the single-stream road on the caller's thread)
// and its CPU time (the process's, every thread) over Threads = 1's.
// The road is asked for from two parts on, so that 2 threads take it too (a load's own shape
// gives the worker's ring below four); the road and parts each way took are printed and recorded.
void TimeParallelRoad(const std::vector<std::pair<std::string, fs::path>>& files,
                      const std::vector<int>& cores, const std::vector<int>& counts, int warmup,
                      int rounds, const Record& record) {
    std::printf("\n%-8s %-24s %7s | %-7s %9s %7s %7s  %s\n", "parallel", "image", "MP", "threads",
                "ms", "speed", "cpu x",
                "road (parts), from the stored chunks, N threads on N cores");
    RowPipelineShape forced;
    forced.parallelMinParts = 2;
    const RowPipelineShape own;
    const auto noEvents = [](std::int32_t) {};
    for (const auto& [set, path] : files) {
        auto png = std::make_unique<cPNG>();
        if (png->LoadFile(path.string()) != pngeSucceeded) {
            std::printf("  skipped %s: Orvane cannot load it\n", path.filename().c_str());
            continue;
        }
        const PNGBITMAP& reference = png->Bitmap();
        const double mp = double(reference.Header.biWidth) * reference.Header.biHeight / 1e6;
        // The ways: counts[k] threads on counts[k] cores, then the automatic choice (last).
        const std::size_t ways = counts.size() + 1;
        std::vector<std::vector<double>> samples(ways);
        std::vector<std::vector<double>> cpu(ways); // every run's, the warm-up's first
        std::vector<RoadChoice> roads(ways);
        std::vector<int> same(ways, -1); // -1: not yet compared
        Rounds(warmup, rounds, samples, [&](int way) {
            const bool automatic = static_cast<std::size_t>(way) == counts.size();
            const int threads = automatic ? 0 : counts[way];
            const PinnedToCores pinned(cores, automatic ? static_cast<int>(cores.size()) : threads);
            const LoadOptions options{.Threads = threads};
            const double c0 = CpuSeconds();
            const Clock::time_point t0 = Clock::now();
            const PNGBITMAP bitmap = BuildBitmap(png->Chunks(), png->Header(), options, noEvents,
                                                 automatic ? own : forced, &roads[way]);
            const double seconds = Seconds(t0, Clock::now());
            cpu[way].push_back(CpuSeconds() - c0);
            if (same[way] < 0) {
                same[way] = bitmap.Bits == reference.Bits ? 1 : 0;
            }
            return seconds;
        });
        // Each way runs once a round, so its first `warmup` runs are the warm-up's.
        for (std::vector<double>& c : cpu) {
            c.erase(c.begin(), c.begin() + std::min<std::ptrdiff_t>(warmup, std::ssize(c)));
        }
        const double one = Median(samples[0]);
        const double oneCpu = Median(cpu[0]);
        for (std::size_t k = 0; k < ways; ++k) {
            const bool automatic = k == counts.size();
            const double ms = Median(samples[k]) * 1e3;
            const double x = automatic ? 0 : counts[k];
            record("parallel", set, x, "orvane", ms);
            record("parallel-parts", set, x, "orvane", roads[k].parts);
            record("parallel-cpu", set, x, "orvane", Median(cpu[k]) * 1e3);
            std::string road = RoadName(roads[k].road);
            if (roads[k].road == Road::ParallelInflate) {
                road += " (" + std::to_string(roads[k].parts) + " parts)";
            }
            std::printf("%-8s %-24s %7.2f | %-7s %9.1f %6.2fx %6.2fx  %s%s\n",
                        k == 0 ? "parallel" : "", set.c_str(), mp,
                        automatic ? "auto" : std::to_string(counts[k]).c_str(), ms, one * 1e3 / ms,
                        Median(cpu[k]) / oneCpu, road.c_str(),
                        same[k] == 1 ? "" : "  [bitmap differs from the load's]");
        }
        std::fflush(stdout);
    }
    std::printf("(medians of %d rounds after %d warm-up; speed: Threads = 1's time over each "
                "way's; cpu x: each way's CPU time over Threads = 1's; auto: the automatic choice "
                "on all %zu cores)\n",
                rounds, warmup, cores.size());
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"orvane_bench_sizes: ms per megapixel by size and shape, and N-thread "
                 "throughput, of this build beside libpng and the ISA-L floor"};
    std::string folder;
    std::string build = "this build";
    std::string tsvPath;
    std::string corpus = ORVANE_BENCH_CORPUS;
    int rounds = 3;
    int warmup = 1;
    bool noPeers = false;
    bool noThreads = false;
    bool threadSeries = false;
    bool noParallel = false;
    double threadMegapixels = 400;
    double parallelMegapixels = 36;
    LoadOptions options;
    app.add_option("folder", folder, "The images of orvane_bench_sizes_set")->required();
    app.add_option("--build", build, "The build's name in the tables")->capture_default_str();
    app.add_option("--tsv", tsvPath, "Appends every figure to this file");
    app.add_option("--corpus", corpus, "The corpus of the throughput table")->capture_default_str();
    app.add_option("--rounds", rounds, "Timed rounds")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--warmup", warmup, "Untimed rounds first")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_option("--thread-megapixels", threadMegapixels,
                   "Megapixels each thread count loads in all (at least one pass)")
        ->capture_default_str();
    app.add_option("--threads", options.Threads,
                   "The thread count of Orvane's loads (LoadOptions::Threads; 0 lets each load "
                   "choose)")
        ->capture_default_str();
    app.add_flag("--no-peers", noPeers, "Time this build only, not libpng and the floor");
    app.add_flag("--no-threads", noThreads, "Skip the throughput table");
    app.add_flag("--thread-series", threadSeries,
                 "Also the throughput of each image of the series, one set each");
    app.add_flag("--no-parallel", noParallel, "Skip the parallel road's scaling with cores");
    app.add_option("--parallel-megapixels", parallelMegapixels,
                   "The least size of the series' images in the parallel road's table (the large "
                   "set is always in it)")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    std::FILE* tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "a");
    const Record record = [&](const char* table, const std::string& set, double x, const char* who,
                              double value) {
        if (tsv != nullptr) {
            std::fprintf(tsv, "%s\t%s\t%s\t%g\t%s\t%.6g\n", table, build.c_str(), set.c_str(), x,
                         who, value);
        }
    };
    std::printf("orvane_bench_sizes: build %s, inflater %s, LoadOptions::Threads %d\n",
                build.c_str(), platform::InflaterName(), static_cast<int>(options.Threads));

    // The cases: each image of the series, the large and the 512-byte-IDAT sets; the icons as one.
    std::vector<Case> cases;
    for (const char* group : {"series", "large", "idat512"}) {
        for (const fs::path& p : PngsIn(fs::path(folder) / group)) {
            Case c;
            c.group = group;
            c.name = p.stem().string();
            c.paths = {p};
            cases.push_back(std::move(c));
        }
    }
    const std::vector<fs::path> icons = PngsIn(fs::path(folder) / "icons");
    if (!icons.empty()) {
        Case c;
        c.group = "icons";
        c.name = std::to_string(icons.size()) + " icons";
        c.paths = icons;
        cases.push_back(std::move(c));
    }
    if (cases.empty()) {
        std::printf("no image in %s: run orvane_bench_sizes_set first\n", folder.c_str());
        return 1;
    }

    std::printf("\n%-8s %-24s %7s | %8s %8s %8s | %7s %7s  %s\n", "set", "image", "MP", "orvane",
                "libpng", "ISA-L", "o/libpng", "o/floor", "");
    std::printf("%-8s %-24s %7s | %8s %8s %8s | %7s %7s\n", "", "", "", "ms/MP", "ms/MP", "ms/MP",
                "speed", "time");
    for (Case& c : cases) {
        TimeCase(c, warmup, rounds, !noPeers, options);
        if (c.samples[kOrvane].empty()) {
            continue;
        }
        double msPerMp[kWho] = {};
        for (int w = 0; w < kWho; ++w) {
            msPerMp[w] = Median(c.samples[w]) * 1e3 / c.megapixels;
            if (!c.samples[w].empty()) {
                record("size", c.group + "/" + c.name, c.megapixels, kWhoNames[w], msPerMp[w]);
            }
        }
        const bool peers = !c.samples[kLibpng].empty();
        std::printf("%-8s %-24s %7.2f | %8.2f %8.2f %8.2f | %6.2fx %6.2fx  %s\n", c.group.c_str(),
                    c.name.c_str(), c.megapixels, msPerMp[kOrvane], msPerMp[kLibpng],
                    msPerMp[kFloor], peers ? msPerMp[kLibpng] / msPerMp[kOrvane] : 0.0,
                    peers ? msPerMp[kOrvane] / msPerMp[kFloor] : 0.0,
                    c.same ? "" : "[Orvane's bitmap differs from libpng's]");
        std::fflush(stdout);
    }
    std::printf("(medians of %d rounds after %d warm-up, one image at a time; o/libpng: "
                "libpng's time over Orvane's; o/floor: Orvane's over the ISA-L floor's)\n",
                rounds, warmup);

    // The cores this process may run on (a taskset narrows them), as the load's own choice of
    // threads counts them; a run of N threads or loads is pinned to the first N of them.
    std::vector<int> cores = AllowedCores();
    if (cores.empty()) {
        for (int core = 0; core < static_cast<int>(UsableCores()); ++core) {
            cores.push_back(core);
        }
    }
    const std::vector<int> counts = CountsUpTo(static_cast<int>(cores.size()), {1, 2, 4, 6});

    if (!noParallel && !ParallelInflateBuilt()) {
        std::printf("\nparallel road: this build has none (%s)\n",
                    WorkerThreadBuilt() ? "its inflater takes whole buffers" : "no threads");
        record("parallel-none", "-", 0, "orvane", 0);
    } else if (!noParallel) {
        std::vector<std::pair<std::string, fs::path>> large;
        for (const Case& c : cases) {
            if ((c.group == "series" && c.megapixels >= parallelMegapixels) || c.group == "large") {
                large.emplace_back(c.group + "/" + c.name, c.paths.front());
            }
        }
        if (large.empty()) {
            std::printf("\nparallel road: no image of the series of %g megapixels or more, and "
                        "no large set\n",
                        parallelMegapixels);
        } else {
            TimeParallelRoad(large, cores, counts, warmup, rounds, record);
        }
    }

    if (!noThreads) {
        std::vector<std::pair<std::string, std::vector<fs::path>>> sets;
        if (const std::vector<fs::path> c = PngsIn(corpus); !c.empty()) {
            sets.emplace_back("corpus", c);
        }
        if (!icons.empty()) {
            sets.emplace_back("icons", icons);
        }
        if (threadSeries) {
            for (const fs::path& p : PngsIn(fs::path(folder) / "series")) {
                sets.emplace_back(p.stem().string(), std::vector<fs::path>{p});
            }
        } else if (const fs::path one = fs::path(folder) / "series" / "rgb8_04000.png";
                   fs::exists(one)) {
            sets.emplace_back("rgb8 16 MP", std::vector<fs::path>{one});
        }
        // The decoders of the table: this build with its options (automatic threads unless
        // --threads says), the same with Threads = 1, and libpng.
        struct Loader {
            const char* name;
            const char* label;
            int who;
            LoadOptions options;
        };
        LoadOptions oneThread = options;
        oneThread.Threads = 1;
        std::vector<Loader> loaders = {{"orvane", "orvane", kOrvane, options},
                                       {"threads1", "Threads=1", kOrvane, oneThread}};
        if (!noPeers) {
            loaders.push_back({"libpng", "libpng", kLibpng, options});
        }
        std::printf("\n%-12s %-10s", "throughput", "");
        for (const int n : counts) {
            std::printf(" %9s", (std::to_string(n) + (n == 1 ? " load" : " loads")).c_str());
        }
        std::printf("\n%-12s %-10s %s\n", "MP/s", "",
                    "(N loads at once on N cores, each on its own thread and objects)");
        for (const auto& [name, paths] : sets) {
            const double mp = MegapixelsOf(paths, options);
            const int passes = std::max(1, static_cast<int>(threadMegapixels / mp / counts.back()));
            // Per count, the decoders in interleaved rounds after a warm-up, the best of three
            // runs each: a shared machine only ever slows a run down.
            std::vector<std::vector<double>> best(loaders.size(),
                                                  std::vector<double>(counts.size()));
            for (std::size_t k = 0; k < counts.size(); ++k) {
                const int n = counts[k];
                const PinnedToCores pinned(cores, n);
                std::vector<std::vector<double>> seconds(loaders.size());
                Rounds(1, 3, seconds, [&](int l) {
                    return LoadsAtOnce(paths, n, passes, loaders[l].who, loaders[l].options);
                });
                for (std::size_t l = 0; l < loaders.size(); ++l) {
                    best[l][k] =
                        mp * n * passes / *std::min_element(seconds[l].begin(), seconds[l].end());
                    record("threads", name, n, loaders[l].name, best[l][k]);
                }
            }
            for (std::size_t l = 0; l < loaders.size(); ++l) {
                std::printf("%-12s %-10s", name.c_str(), loaders[l].label);
                for (const double value : best[l]) {
                    std::printf(" %9.1f", value);
                }
                std::printf("\n");
            }
            std::printf("%-12s %-10s", name.c_str(), "auto/1");
            for (std::size_t k = 0; k < counts.size(); ++k) {
                std::printf(" %8.2fx", best[0][k] / best[1][k]);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("(each count loads every file the same number of times a thread, pinned to "
                    "as many cores; the best of three interleaved runs after a warm-up; auto/1: "
                    "this build's options over Threads = 1)\n");
    }
    if (tsv != nullptr) {
        std::fclose(tsv);
    }
    return 0;
}
