// The ordering rules of the load: one check per chunk type, applied to each record after its
// type code has been judged well formed and before it is announced and stored.
#pragma once

#include <cstdint>

#include "chunks/chunk_store.h"
#include "image/records.h"

namespace orvane {

/// The working state of one load that the rules read and, for IHDR, write.
struct LoadState {
    ChunkStore store;            ///< the load's own store; the rules look only here
    PNGHEADER header;            ///< set by the IHDR chunk; all zeros until then
    std::int32_t chunkCount = 0; ///< records read so far, the current one included
    bool endOfImageData = false; ///< a non-IDAT chunk has been read since the first IDAT
};

/// Where the current record ends and where the file ends (for the IEND rule).
struct RecordPlace {
    std::int64_t positionAfterRecord = 0;
    std::int64_t fileLength = 0;
};

/// True when the chunk passes the rule of its type (types compared exactly). The IHDR rule
/// parses and validates the header into state.header.
bool PassesRules(const PNGCHUNK& chunk, LoadState& state, const RecordPlace& place);

} // namespace orvane
