// orvane_bench: times Orvane's LoadFile against libpng, libspng and the inflate floors of zlib,
// libdeflate and ISA-L over the benchmark corpus (and any folder named on the command line), in
// wall time and in the process's CPU time, times DrawToDC against a plain copy of the bitmap's
// bytes, profiles the stages of a load from its events, and measures the peak heap use of a load;
// then the same loads of interlaced copies of a few corpus files, written by libpng, with
// interlaced decoding on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <malloc.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include "alloc/counting_allocator.h"
#include "base/kernel_set.h"
#include "bench/median.h"
#include "bench/peers.h"
#include "bench/stage_profile.h"
#include "image/cpng.h"
#include "platform/soft_device.h"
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

// The CPU time of the whole process (every thread) so far.
double CpuSeconds() {
    // Because all threads are summed, the difference of two readings can exceed the wall time when
    // a load works on several threads.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The floors follow the decoders, in the order of bench::Floor.
enum Decoder { kOrvane, kLibpng, kLibspng, kFloorZlib, kFloorLibdeflate, kFloorIsal, kDecoders };
// Subtracting this turns a Decoder into a Floor: kFloorLibdeflate is 4, and 4 - 3 = 1 is the
// second floor.
constexpr int kFirstFloor = kFloorZlib;

// One file and everything measured on it. Prepare fills in the facts and memory figures, the
// timing rounds append samples in seconds, and the print functions reduce those to medians.
struct Case {
    fs::path path;
    std::string name;
    LoadOptions options; // of Orvane's loads; an interlaced group decodes interlaced images
    bool interlaced = false;
    double megapixels = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    FloorInput floor;
    // Sized once in Prepare and overwritten by each floor run, so the floors' times include no
    // allocation of the output.
    Bytes floorOutput;
    // False when libspng refused the file. The rounds then skip that decoder, its samples stay
    // empty and the table shows a dash.
    bool spng = false;
    std::string spngFormat;
    std::vector<double> samples[kDecoders];
    std::vector<double> cpuSamples[kDecoders];
    std::vector<double> drawSamples;
    std::vector<double> copySamples;
    std::size_t bitmapBytes = 0;
    std::size_t peak = 0;
    // Bytes of chunk data held by the loaded object, over all chunks; joined below is the IDAT
    // share of the same sum.
    std::size_t store = 0;
    std::size_t joined = 0;
    std::size_t inflated = 0;
    bool sameAsLibpng = false;
};

// One whole load, file to held bitmap, without a listener; the object is made before the clock
// starts and destroyed after it stops.
double TimeLoad(const Case& c) {
    auto png = std::make_unique<cPNG>();
    png->SetOptions(c.options);
    const Clock::time_point t0 = Clock::now();
    const PNGErrorContants result = png->LoadFile(c.path.string());
    const Clock::time_point t1 = Clock::now();
    // A failure is reported but its time is still returned; Prepare has already dropped files that
    // did not load.
    if (result != pngeSucceeded) {
        std::fprintf(stderr, "%s: LoadFile returned %d\n", c.name.c_str(), int{result});
    }
    return Seconds(t0, t1);
}

// Runs one decoder once and returns its wall time. The peers' results are ignored, since Prepare
// has already tried each of them on this file.
double TimeDecoder(Case& c, int decoder) {
    switch (decoder) {
    case kOrvane:
        return TimeLoad(c);
    case kLibpng: {
        // Declared before the clock starts and destroyed after the return value is computed, so
        // freeing the decoded image is not timed, as in TimeLoad.
        PeerImage image;
        const Clock::time_point t0 = Clock::now();
        DecodeWithLibpng(c.path.string(), image, c.interlaced);
        return Seconds(t0, Clock::now());
    }
    case kLibspng: {
        PeerImage image;
        const Clock::time_point t0 = Clock::now();
        DecodeWithLibspng(c.path.string(), image);
        return Seconds(t0, Clock::now());
    }
    default: {
        const Clock::time_point t0 = Clock::now();
        InflateFloor(static_cast<Floor>(decoder - kFirstFloor), c.floor, c.floorOutput);
        return Seconds(t0, Clock::now());
    }
    }
}

// Loads once to check the file and to measure the load's peak heap use against its bound.
bool Prepare(Case& c) {
    const Bytes png = test::ReadAll(c.path);
    if (!ReadFloorInput(png, c.floor)) {
        std::printf("  skipped %s: no IHDR or IDAT\n", c.name.c_str());
        return false;
    }
    // Tested before any decoding, so a group without interlaced decoding leaves such files out of
    // all its tables.
    if (c.floor.interlaced && !c.options.DecodeInterlaced) {
        std::printf("  skipped %s: interlaced\n", c.name.c_str());
        return false;
    }
    c.interlaced = c.floor.interlaced;
    c.floorOutput.assign(c.floor.expected, 0);
    // Each floor must manage the file once here, because the timed runs do not look at
    // InflateFloor's result.
    for (int f = 0; f < kFloors; ++f) {
        if (!InflateFloor(static_cast<Floor>(f), c.floor, c.floorOutput)) {
            std::printf("  skipped %s: %s cannot inflate its image data\n", c.name.c_str(),
                        FloorName(static_cast<Floor>(f)));
            return false;
        }
    }
    PeerImage reference;
    if (!DecodeWithLibpng(c.path.string(), reference, c.interlaced)) {
        std::printf("  skipped %s: libpng: %s\n", c.name.c_str(), reference.error.c_str());
        return false;
    }
    PeerImage spng;
    // Unlike a libpng failure, a refusal by libspng does not drop the file; the reason is kept for
    // the table's last column.
    c.spng = DecodeWithLibspng(c.path.string(), spng);
    c.spngFormat = c.spng ? spng.format : "refused: " + spng.error;

    {
        // Counting starts before the object exists, so its own allocations are included. The scope
        // ends the counting once the figures are taken.
        const test::CountAllocations counting;
        cPNG object;
        object.SetOptions(c.options);
        PNGErrorContants result = pngeInvalidFile;
        try {
            result = object.LoadFile(c.path.string());
        } catch (const LoadError& e) {
            std::printf("  skipped %s: %s\n", c.name.c_str(), e.what());
            return false;
        }
        // Read right after the load, before the checks and sums below can allocate anything.
        c.peak = counting.Stats().peakLive;
        const PNGBITMAP& bitmap = object.Bitmap();
        if (result != pngeSucceeded || bitmap.Bits.empty()) {
            std::printf("  skipped %s: result %d, %zu bitmap bytes\n", c.name.c_str(), int{result},
                        bitmap.Bits.size());
            return false;
        }
        for (const ChunkStore::Entry& e : object.Chunks().Entries()) {
            c.store += e.Chunk.ChkData.size();
            if (e.Chunk.ChkType == "IDAT") {
                c.joined += e.Chunk.ChkData.size();
            }
        }
        // An interlaced image's passes are placed into rows of their own before the colour step.
        c.inflated = c.floor.expected + (c.interlaced ? c.floor.rows : 0);
        c.bitmapBytes = bitmap.Bits.size();
        c.width = bitmap.Header.biWidth;
        c.height = bitmap.Header.biHeight;
        c.bitCount = bitmap.Header.biBitCount;
        c.megapixels = double(c.width) * c.height / 1e6;
        // The depth is compared too, since equal bytes alone would not prove the same pixels. A
        // mismatch only adds a note to the table's row.
        c.sameAsLibpng =
            reference.bits == bitmap.Bits && reference.bitsPerPixel == bitmap.Header.biBitCount;
    }
    return true;
}

// DrawToDC of the decoded image on a software device of its size against a copy of as many bytes
// as the bitmap holds, in interleaved rounds.
void TimeDrawing(Case& c, int warmup, int rounds) {
    cPNG object;
    object.LoadFile(c.path.string());
    const BitmapBytes& bits = object.Bitmap().Bits;
    // Filling the buffer with zeros touches its pages in advance, so the first memcpy does not pay
    // for them.
    Bytes copy(bits.size(), 0);
    soft::SurfaceDC dc(c.width, c.height);
    // Without a surface no samples are added; the medians are then 0 and PrintDrawTable leaves the
    // row out.
    if (!dc) {
        return;
    }
    // Gives images with alpha a varied background to be blended over.
    soft::FillChecker(dc.hdc(), 16, soft::MakePixel(200, 60, 20), soft::MakePixel(20, 90, 240));
    // Negative rounds are the warm-up. With a warm-up of 1 and 7 rounds, r runs from -1 to 6 and
    // the seven values from 0 are recorded.
    for (int r = -warmup; r < rounds; ++r) {
        const Clock::time_point t0 = Clock::now();
        object.DrawToDC(dc.hdc(), 0, 0);
        // This one reading ends the drawing and starts the copy.
        const Clock::time_point t1 = Clock::now();
        std::memcpy(copy.data(), bits.data(), bits.size());
        const Clock::time_point t2 = Clock::now();
        if (r >= 0) {
            c.drawSamples.push_back(Seconds(t0, t1));
            c.copySamples.push_back(Seconds(t1, t2));
        }
    }
}

// Declared ahead because RunGroup calls them before their definitions.
void PrintDecodeTable(const std::vector<Case>& cases, int warmup, int rounds);
void PrintDrawTable(std::vector<Case>& cases, int warmup, int rounds);
void PrintMemoryTable(const std::vector<Case>& cases);

double MiB(std::size_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

// Loads every file again with the stamping listener, in interleaved rounds.
void TimeStagesOf(const std::vector<Case>& cases, int warmup, int rounds) {
    // Runs parallel to cases: files[i] gathers the rounds of cases[i] and gets its name once
    // timing is over.
    std::vector<StageSamples> files(cases.size());
    for (int r = -warmup; r < rounds; ++r) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const StageTimes t = TimeStages(cases[i].path.string(), cases[i].options);
            if (r >= 0) {
                files[i].rounds.push_back(t);
            }
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        files[i].name = cases[i].name;
    }
    PrintStageTable(files);
}

// Runs one folder from start to finish: collect the PNG files, let Prepare drop the unusable ones,
// time the rest, then print the tables asked for. Subfolders are not entered, and the extension
// must be exactly ".png" in lower case.
void RunGroup(const std::string& title, const fs::path& folder, int warmup, int rounds, bool decode,
              bool draw, bool stages, const LoadOptions& options = {}) {
    std::printf("\n== %s: %s\n", title.c_str(), folder.string().c_str());
    std::vector<fs::path> paths;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file() && e.path().extension() == ".png") {
            paths.push_back(e.path());
        }
    }
    if (ec) {
        std::printf("  cannot read the folder: %s\n", ec.message().c_str());
        return;
    }
    // Directory order is unspecified; sorting keeps the tables in the same order from run to run.
    std::sort(paths.begin(), paths.end());
    std::vector<Case> cases;
    for (const fs::path& p : paths) {
        Case c;
        c.path = p;
        c.name = p.filename().string();
        c.options = options;
        if (Prepare(c)) {
            cases.push_back(std::move(c));
        }
    }
    if (cases.empty()) {
        std::printf("  no file to time\n");
        return;
    }

    // Interleaved rounds: every round runs every file with every decoder, the decoders of a file
    // one after another in an order that turns from round to round.
    for (int r = -warmup; r < (decode ? rounds : -warmup); ++r) {
        for (Case& c : cases) {
            for (int k = 0; k < kDecoders; ++k) {
                // Round 0 runs 0 1 2 3 4 5 and round 1 runs 1 2 3 4 5 0, so no decoder always
                // comes first or always follows the same start. Warm-up rounds keep the unturned
                // order, which also keeps the index from going negative.
                const int d = (k + (r < 0 ? 0 : r)) % kDecoders;
                if (d == kLibspng && !c.spng) {
                    continue;
                }
                // These readings enclose all of TimeDecoder, so the CPU figure also covers making
                // and freeing the objects, which the wall time leaves out.
                const double cpu0 = CpuSeconds();
                const double s = TimeDecoder(c, d);
                const double cpu = CpuSeconds() - cpu0;
                if (r >= 0) {
                    c.samples[d].push_back(s);
                    c.cpuSamples[d].push_back(cpu);
                }
            }
        }
    }

    // With decode off the loop above ran no round at all, not even a warm-up, and the sample lists
    // are empty.
    if (decode) {
        PrintDecodeTable(cases, warmup, rounds);
    }
    if (stages) {
        TimeStagesOf(cases, warmup, rounds);
    }
    if (draw) {
        PrintDrawTable(cases, warmup, rounds);
    }
    // Printed whatever the switches are, since its figures come from Prepare's single load and not
    // from the timed rounds.
    PrintMemoryTable(cases);
}

void PrintDecodeTable(const std::vector<Case>& cases, int warmup, int rounds) {
    std::printf("\n%-20s %6s %4s %8s %8s | %7s %7s %7s %7s %7s | %7s %7s | %7s %7s  %s\n", "file",
                "MP", "bpp", "orvane", "libpng", "orvane", "libspng", "zlib", "ldeflate", "ISA-L",
                "o/zlib", "o/ISA-L", "o cpu", "o cpu/", "libspng output");
    std::printf("%-20s %6s %4s %8s %8s | %7s %7s %7s %7s %7s | %7s %7s | %7s %7s\n", "", "", "",
                "MP/s", "MP/s", "speed as a multiple of libpng's", "", "", "", "", "floor time", "",
                "/wall", "libpng");
    // Sums of the per-file medians, so large files weigh more in the last row than small ones.
    double total[kDecoders] = {};
    double cpuTotal[kDecoders] = {};
    double totalMP = 0;
    // libspng's time and libpng's time over just the files libspng decodes, so that the total
    // ratio compares the same work.
    double spngTotal = 0;
    double spngLibpng = 0;
    auto row = [](const std::string& name, double mp, const std::string& bpp, const double* t,
                  const double* cpu, double spngSpeed, const std::string& note) {
        // A speed of 0 stands for no result. Otherwise four characters of the number are kept:
        // 1.234567 becomes "1.23x" and 12.345678 becomes "12.3x".
        const std::string spng = spngSpeed > 0 ? std::to_string(spngSpeed).substr(0, 4) + "x" : "-";
        // Speeds against libpng put libpng's time on top, so larger is faster: 20 ms against 5 ms
        // prints 4.00x. The ratios to a floor put Orvane's time on top, so there smaller is better
        // and 1.00x would mean the load took no longer than inflating.
        std::printf("%-20s %6.2f %4s %8.1f %8.1f | %6.2fx %7s %6.2fx %6.2fx %6.2fx | %6.2fx "
                    "%6.2fx | %6.2fx %6.2fx  %s\n",
                    name.c_str(), mp, bpp.c_str(), mp / t[kOrvane], mp / t[kLibpng],
                    t[kLibpng] / t[kOrvane], spng.c_str(), t[kLibpng] / t[kFloorZlib],
                    t[kLibpng] / t[kFloorLibdeflate], t[kLibpng] / t[kFloorIsal],
                    t[kOrvane] / t[kFloorZlib], t[kOrvane] / t[kFloorIsal],
                    cpu[kOrvane] / t[kOrvane], cpu[kOrvane] / cpu[kLibpng], note.c_str());
    };
    for (const Case& c : cases) {
        double t[kDecoders];
        double cpu[kDecoders];
        for (int d = 0; d < kDecoders; ++d) {
            // The median of no samples is 0, so a file libspng refused adds nothing to its total.
            t[d] = Median(c.samples[d]);
            cpu[d] = Median(c.cpuSamples[d]);
            total[d] += t[d];
            cpuTotal[d] += cpu[d];
        }
        totalMP += c.megapixels;
        if (c.spng) {
            spngTotal += t[kLibspng];
            spngLibpng += t[kLibpng];
        }
        row(c.name, c.megapixels, std::to_string(c.bitCount), t, cpu,
            c.spng ? t[kLibpng] / t[kLibspng] : 0.0,
            c.spngFormat + (c.sameAsLibpng ? "" : "  [Orvane's bitmap differs from libpng's]"));
    }
    row("all " + std::to_string(cases.size()) + " files", totalMP, "", total, cpuTotal,
        spngTotal > 0 ? spngLibpng / spngTotal : 0.0, "");
    std::printf("(medians of %d rounds after %d warm-up; the floors inflate the joined IDAT data "
                "in one call; o/zlib and o/ISA-L: a load's time over that floor's; o cpu/wall: "
                "the process's CPU time over the wall time of a load; whole-set figures from the "
                "sums of the medians, libspng's over the files it decodes)\n",
                rounds, warmup);
}

// Takes the cases as non-const because TimeDrawing appends its samples to them; drawing is timed
// here, row by row, and not in RunGroup's rounds.
void PrintDrawTable(std::vector<Case>& cases, int warmup, int rounds) {
    {
        std::printf("\n%-20s %4s %10s %10s %10s\n", "drawing", "bpp", "DrawToDC", "copy",
                    "draw/copy");
        std::printf("%-20s %4s %10s %10s %10s\n", "", "", "MP/s", "GB/s", "time");
        for (Case& c : cases) {
            TimeDrawing(c, warmup, rounds);
            const double drawn = Median(c.drawSamples);
            const double copied = Median(c.copySamples);
            // Protects the divisions below and drops a file that could not be drawn.
            if (drawn <= 0 || copied <= 0) {
                continue;
            }
            // Drawing is given in megapixels and copying in units of 1e9 bytes: 48,000,000 bytes
            // in 0.004 s print as 12.00. The last figure is the plain ratio of the two times.
            std::printf("%-20s %4d %10.1f %10.2f %9.2fx%s\n", c.name.c_str(), c.bitCount,
                        c.megapixels / drawn, double(c.bitmapBytes) / copied / 1e9, drawn / copied,
                        c.bitCount == 32 ? "  (blended)" : "");
        }
    }
}

// The peak heap of a load beside what it must hold at once: the chunk store and the bitmap. The
// rest is its working memory: the scanlines, and the joined copy where the inflater needs one.
void PrintMemoryTable(const std::vector<Case>& cases) {
    std::printf("\n%-20s %9s %9s %9s %9s %9s %9s\n", "peak heap of a load", "peak", "store",
                "bitmap", "working", "inflated", "IDAT");
    std::printf("%-20s %9s %9s %9s %9s %9s %9s\n", "", "MiB", "MiB", "MiB", "MiB", "MiB", "MiB");
    for (const Case& c : cases) {
        // What remains of the peak after the two parts that stay held: 100 MiB with a store of 30
        // and a bitmap of 50 leaves 20. The inflated and IDAT columns are there for comparison and
        // are not subtracted.
        const double working = MiB(c.peak) - MiB(c.store) - MiB(c.bitmapBytes);
        std::printf("%-20s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", c.name.c_str(), MiB(c.peak),
                    MiB(c.store), MiB(c.bitmapBytes), working, MiB(c.inflated), MiB(c.joined));
    }
}

// The interlaced group: libpng writes an Adam7 copy of each named corpus file into a folder of
// this process's own, removed afterwards; Orvane loads them with interlaced decoding on, libpng
// with its interlace handling (drawing is not timed again: the bitmaps are the originals').
void RunInterlacedGroup(const fs::path& corpus, const std::vector<std::string>& names, int warmup,
                        int rounds, int threads) {
    // The process id keeps two benchmarks running at once from sharing, and deleting, each other's
    // folder.
    const fs::path folder =
        fs::temp_directory_path() / ("orvane-bench-interlaced-" + std::to_string(::getpid()));
    std::error_code ec;
    // The error code form does not throw. If the folder cannot be made, each copy below fails with
    // a message and RunGroup reports that it cannot read the folder.
    fs::create_directories(folder, ec);
    for (const std::string& name : names) {
        std::string error;
        if (!WriteInterlacedCopy((corpus / name).string(), (folder / name).string(), error)) {
            std::printf("  no interlaced copy of %s: %s\n", name.c_str(), error.c_str());
        }
    }
    LoadOptions options;
    // Without this Prepare would skip each of the copies as interlaced.
    options.DecodeInterlaced = true;
    options.Threads = threads;
    RunGroup("interlaced copies, written by libpng", folder, warmup, rounds, true, false, false,
             options);
    // Has to follow RunGroup, which reads the copies again in every round. A failure to remove
    // them is ignored.
    fs::remove_all(folder, ec);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"orvane_bench: Orvane's LoadFile and DrawToDC against libpng, libspng and the "
                 "inflate floors of zlib, libdeflate and ISA-L"};
    std::vector<std::string> folders;
    std::string corpus = ORVANE_BENCH_CORPUS;
    int rounds = 7;
    int warmup = 1;
    bool noCorpus = false;
    bool noDraw = false;
    bool noDecode = false;
    bool warmHeap = false;
    bool noStages = false;
    // File names inside the corpus folder, not paths; names given with --interlaced replace this
    // list.
    std::vector<std::string> interlaced = {"photo_grey8.png", "photo_pal8_trns.png",
                                           "photo_rgb8.png", "photo_rgba8.png"};
    bool noInterlaced = false;
    int threads = 0;
    app.add_option("folders", folders, "Further folders of PNG files to time");
    app.add_option("--interlaced", interlaced,
                   "Corpus files whose interlaced copies (written by libpng) are timed")
        ->capture_default_str();
    app.add_flag("--no-interlaced", noInterlaced, "Skip the interlaced copies");
    app.add_option("--corpus", corpus, "The benchmark corpus")->capture_default_str();
    app.add_flag("--no-corpus", noCorpus, "Time only the folders given");
    // At least one timed round is required, so the decoders that run have a sample for their
    // median; the warm-up may be 0.
    app.add_option("--rounds", rounds, "Timed rounds")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--warmup", warmup, "Untimed rounds first")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--no-draw", noDraw, "Skip the drawing table");
    app.add_flag("--no-decode", noDecode, "Skip the decoding table");
    app.add_flag("--no-stages", noStages,
                 "Skip the stage profile (loads with a listener that stamps every event)");
    app.add_flag("--warm-heap", warmHeap,
                 "Keep freed memory in the process for every decoder alike (no trimming, blocks "
                 "up to 32 MiB from the heap), so that no timed call pays for fresh pages");
    app.add_option("--threads", threads,
                   "The thread count of Orvane's loads (LoadOptions::Threads; 0 lets each load "
                   "choose)")
        ->capture_default_str()
        ->check(CLI::Range(0, 64));
    // Returns from main with CLI11's exit code after --help or a bad argument.
    CLI11_PARSE(app, argc, argv);
    LoadOptions loads;
    loads.Threads = threads;

    // Set before any load, so that all decoders meet the same heap. On 64-bit systems 32 MiB is
    // the largest mmap threshold glibc accepts; larger blocks are still mapped and returned. The
    // trim threshold is the largest value mallopt's int parameter can carry.
    if (warmHeap) {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    std::printf("orvane_bench: inflater %s, kernels %s, zlib %s, libpng %s, libspng %s; heap: %s\n",
                platform::InflaterName(), KernelSetName(ChooseKernelSet()), zlibVersion(),
                PNG_LIBPNG_VER_STRING, spng_version_string(),
                warmHeap ? "warm (freed memory kept)" : "as the system allocator leaves it");
    if (!noCorpus) {
        RunGroup("corpus", corpus, warmup, rounds, !noDecode, !noDraw, !noStages, loads);
    }
    // The copies are made from corpus files and get only the decoding and memory tables, so
    // leaving out either the corpus or decoding drops this group too.
    if (!noCorpus && !noInterlaced && !noDecode) {
        RunInterlacedGroup(corpus, interlaced, warmup, rounds, threads);
    }
    // Folders named on the command line are timed after the corpus, with the same options and
    // switches, and also when the corpus is left out.
    for (const std::string& folder : folders) {
        RunGroup("folder", folder, warmup, rounds, !noDecode, !noDraw, !noStages, loads);
    }
    return 0;
}
