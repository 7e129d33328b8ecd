/*
 * Measures one PNG load by listening to its events, then turns the time stamps into seconds per
 * stage and prints them. TimeStages reads the clock just before and after LoadFile while
 * StageStamps collects the stamps in between; Times derives the intervals once the load is over.
 * PrintStageTable does no timing: it reduces the rounds gathered for each file to medians and adds
 * those up for the set's row.
 */
#include "bench/stage_profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/median.h"
#include "image/cpng.h"

namespace orvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProgressStages = 5; // LoadProgress values 0 to 4

// Stamps each LoadProgress value the first time it comes, and each ChunkFound.
class StageStamps final : public cPNGEvents {
public:
    // Room for 4096 stamps up front keeps the vector from reallocating inside the timed load until
    // a file has more chunks than that.
    StageStamps() { chunkStamps_.reserve(4096); }

    void ChunkFound(std::string&, std::int32_t&, Bytes&, std::int32_t&) override {
        chunkStamps_.push_back(Clock::now());
    }
    void LoadProgress(std::int32_t&, std::int32_t& Value) override {
        const Clock::time_point now = Clock::now();
        // Value indexes both arrays, so the range test must come first. A repeated value keeps its
        // first stamp.
        if (Value >= 0 && Value < kProgressStages && !seen_[Value]) {
            stamps_[Value] = now;
            seen_[Value] = true;
        }
    }

    // The stages between `start` and `end`; a stage not raised is placed at the one before it.
    StageTimes Times(Clock::time_point start, Clock::time_point end) const {
        // The start, five stage stamps and the end make seven bounds, hence six intervals, one for
        // each Stage.
        Clock::time_point bounds[kProgressStages + 2];
        bounds[0] = start;
        for (int v = 0; v < kProgressStages; ++v) {
            // If values 3 and 4 never came, bounds[4] and bounds[5] both equal bounds[3]: unfilter
            // and convert get 0 and "after" runs from the stamp of value 2.
            bounds[v + 1] = seen_[v] ? stamps_[v] : bounds[v];
        }
        bounds[kProgressStages + 1] = end;
        StageTimes t;
        for (int s = 0; s < kStages; ++s) {
            t.seconds[s] = std::chrono::duration<double>(bounds[s + 1] - bounds[s]).count();
        }
        t.chunks = static_cast<int>(chunkStamps_.size());
        Clock::time_point previous = bounds[1];
        for (const Clock::time_point& stamp : chunkStamps_) {
            t.slowestChunk =
                std::max(t.slowestChunk, std::chrono::duration<double>(stamp - previous).count());
            previous = stamp;
        }
        t.decoded = std::all_of(std::begin(seen_), std::end(seen_), [](bool b) { return b; });
        return t;
    }

private:
    Clock::time_point stamps_[kProgressStages];
    bool seen_[kProgressStages] = {};
    std::vector<Clock::time_point> chunkStamps_;
};

// Indexed by Stage, so the order must follow the enum.
const char* const kStageNames[kStages] = {"open",     "chunks",  "inflate",
                                          "unfilter", "convert", "after"};

} // namespace

StageTimes TimeStages(const std::string& path, const LoadOptions& options) {
    auto png = std::make_unique<cPNG>();
    png->SetOptions(options);
    StageStamps stamps;
    png->Advise(stamps);
    const Clock::time_point start = Clock::now();
    try {
        png->LoadFile(path);
    } catch (const LoadError&) {
        // the stages raised before the error are what is timed
    }
    // Read before png is destroyed, which keeps the decoder's release out of "after".
    const Clock::time_point end = Clock::now();
    return stamps.Times(start, end);
}

void PrintStageTable(const std::vector<StageSamples>& files) {
    std::printf("\n%-20s %8s |", "stages of a load", "load");
    for (const char* name : kStageNames) {
        std::printf(" %8s", name);
    }
    std::printf(" | %6s %9s\n", "chunks", "slowest");
    std::printf("%-20s %8s | %-53s | %6s %9s\n", "", "ms", "share of the load's time", "",
                "chunk ms");
    double total[kStages] = {};
    // The load time is the sum of the stage values passed in, so the shares add up to 100% before
    // rounding: 2 ms and 6 ms give 8.00 ms, 25.0% and 75.0%. A sum of 0 prints 0.0% instead of
    // dividing by it.
    auto row = [](const char* name, const double* seconds, const std::string& tail) {
        double load = 0;
        for (int s = 0; s < kStages; ++s) {
            load += seconds[s];
        }
        std::printf("%-20s %8.2f |", name, load * 1e3);
        for (int s = 0; s < kStages; ++s) {
            std::printf(" %7.1f%%", load > 0 ? 100 * seconds[s] / load : 0.0);
        }
        std::printf(" | %s\n", tail.c_str());
    };
    for (const StageSamples& f : files) {
        double seconds[kStages];
        std::vector<double> slowest;
        bool decoded = !f.rounds.empty();
        for (int s = 0; s < kStages; ++s) {
            std::vector<double> v;
            for (const StageTimes& t : f.rounds) {
                v.push_back(t.seconds[s]);
            }
            seconds[s] = Median(v);
            // Summing seconds rather than shares lets slow files weigh more in the set's row.
            total[s] += seconds[s];
        }
        for (const StageTimes& t : f.rounds) {
            slowest.push_back(t.slowestChunk);
            // One round that missed a stage marks the whole file as not decoded.
            decoded = decoded && t.decoded;
        }
        char tail[64];
        std::snprintf(tail, sizeof tail, "%6d %9.3f%s", f.rounds.empty() ? 0 : f.rounds[0].chunks,
                      Median(slowest) * 1e3, decoded ? "" : "  (not decoded)");
        row(f.name.c_str(), seconds, tail);
    }
    const std::string all = "all " + std::to_string(files.size()) + " files";
    row(all.c_str(), total, "");
    std::printf("(per stage, the median of the rounds; open: to (4, 0); chunks: to (4, 1); "
                "inflate: to (4, 2), with the row work of a streamed image inside it (the "
                "worker's, overlapping it, on large images; this thread's, after each window, "
                "on the others); unfilter: to (4, 3), there the wait for the worker; convert: "
                "to (4, 4); after: to LoadFile's return; the set's shares from the sums)\n");
}

} // namespace orvane::bench
