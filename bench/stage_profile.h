// Where the time of one load goes, stage by stage: a listener stamps every LoadProgress stage and
// every ChunkFound of a LoadFile, and the table prints each stage's share per file and over a set.
#pragma once

#include <string>
#include <vector>

#include "base/load_options.h"

namespace orvane::bench {

/// The stretches of a load between its events: up to (4, 0) the file is checked, opened and its
/// signature read; up to (4, 1) its chunks are read; up to (4, 2) the image data inflates (where
/// rows are unfiltered and converted on a worker while it inflates, that work overlaps this
/// stretch); up to (4, 3) the rows are unfiltered (or the worker finishes); up to (4, 4) they are
/// converted into the bitmap; "after" runs from the last stage raised to LoadFile's return.
enum Stage { kOpen, kChunks, kInflate, kUnfilter, kConvert, kAfter, kStages };

struct StageTimes {
    double seconds[kStages] = {};
    int chunks = 0;          ///< ChunkFound events
    double slowestChunk = 0; ///< the longest time from one ChunkFound (or (4, 0)) to the next
    bool decoded = false;    ///< every stage up to (4, 4) was raised
};

/// One LoadFile of `path` with the stamping listener; the stages a load does not raise (an
/// interlaced image without interlaced decoding, a file that fails) take no time, and the time
/// after the last stage raised counts as "after".
StageTimes TimeStages(const std::string& path, const LoadOptions& options);

/// The samples of one file, in rounds.
struct StageSamples {
    std::string name;
    std::vector<StageTimes> rounds;
};

/// Per file, the median load time and each stage's share of it (from the per-stage medians),
/// then the set's shares from the sums of those medians.
void PrintStageTable(const std::vector<StageSamples>& files);

} // namespace orvane::bench
