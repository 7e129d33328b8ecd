// orvane_bench_sizes FOLDER --build NAME [--tsv FILE]: the benchmark of sizes and shapes over the
// images orvane_bench_sizes_set writes. Per image, in rounds after a warm-up, with medians: a
// whole LoadFile of this build, libpng decoding the same bitmap, and ISA-L's inflate floor, as
// milliseconds per megapixel; the icons are timed as one set. Then the throughput of N threads
// each loading on their own objects (N = 1, 2, 4 and the cores the process may run on), for this
// build and for libpng, over the corpus, the icons and one 16-megapixel image. Each figure is also
// written as a line of the TSV file, which bench/sizes_report.py turns into one table of every
// build and the plots.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/median.h"
#include "bench/peers.h"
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

enum Who { kOrvane, kLibpng, kFloor, kWho };
const char* const kWhoNames[kWho] = {"orvane", "libpng", "isal-floor"};

// A set of files timed together: one image, or the icons.
struct Case {
    std::string group;
    std::string name;
    std::vector<fs::path> paths;
    double megapixels = 0;
    bool same = true; // every bitmap equal to libpng's
    std::vector<double> samples[kWho];
};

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
    for (int r = -warmup; r < rounds; ++r) {
        for (int k = 0; k < kWho; ++k) {
            const int who = (k + (r < 0 ? 0 : r)) % kWho;
            if (who != kOrvane && !peers) {
                continue;
            }
            const double s = TimeOnce(c, who, p, options);
            if (r >= 0) {
                c.samples[who].push_back(s);
            }
        }
    }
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

// The throughput of `threads` threads, each loading every file of `paths` `passes` times on
// objects of its own, in megapixels per second of wall time.
double Throughput(const std::vector<fs::path>& paths, double megapixels, int threads, int passes,
                  int who, const LoadOptions& options) {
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
    return megapixels * threads * passes / Seconds(t0, Clock::now());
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
    double threadMegapixels = 400;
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
    CLI11_PARSE(app, argc, argv);

    std::FILE* tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "a");
    const auto record = [&](const char* table, const std::string& set, double x, const char* who,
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

    if (!noThreads) {
        // The cores this process may run on (a taskset narrows them), as the load's own choice
        // of threads counts them: N loads on N cores, never more threads than cores.
        const int cores = static_cast<int>(UsableCores());
        std::vector<int> counts = {1, 2, 4, cores};
        counts.erase(std::remove_if(counts.begin(), counts.end(), [&](int n) { return n > cores; }),
                     counts.end());
        std::sort(counts.begin(), counts.end());
        counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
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
        std::printf("\n%-12s %-8s", "throughput", "");
        for (const int n : counts) {
            std::printf(" %9s", (std::to_string(n) + " thr").c_str());
        }
        std::printf("\n%-12s %-8s %s\n", "MP/s", "",
                    "(N threads, each loading on its own objects)");
        for (const auto& [name, paths] : sets) {
            const double mp = MegapixelsOf(paths, options);
            const int passes = std::max(1, static_cast<int>(threadMegapixels / mp / cores));
            for (const int who : {kOrvane, kLibpng}) {
                if (who == kLibpng && noPeers) {
                    continue;
                }
                std::printf("%-12s %-8s", name.c_str(), kWhoNames[who]);
                for (const int n : counts) {
                    // The best of three: a shared machine only ever slows a run down.
                    double best = 0;
                    for (int r = 0; r < 3; ++r) {
                        best = std::max(best, Throughput(paths, mp, n, passes, who, options));
                    }
                    record("threads", name, n, kWhoNames[who], best);
                    std::printf(" %9.1f", best);
                    std::fflush(stdout);
                }
                std::printf("\n");
            }
        }
        std::printf("(each thread count loads every file %s times a thread; the best of three "
                    "runs)\n",
                    "the same number of");
    }
    if (tsv != nullptr) {
        std::fclose(tsv);
    }
    return 0;
}
