// The rules of the load, all in one place: the bookkeeping of what has been read, the checks of a
// record's head (before its data is read), one check per chunk type (applied to each record
// after its type code has been judged well formed and before it is announced and stored), and
// the check of the whole file once its IEND record is stored. Each check that fails says why in
// the state's refusal.
#pragma once

#include <cstdint>

#include "base/load_reason.h"
#include "base/records.h"
#include "chunks/chunk_reader.h"
#include "chunks/chunk_store.h"
#include "platform/file.h"

namespace orvane {

/// The working state of one load that the rules read and write.
struct LoadState {
    ChunkStore store;            ///< the load's own store; the rules look only here
    PNGHEADER header;            ///< set by the IHDR chunk; all zeros until then
    std::int32_t chunkCount = 0; ///< records read so far, the current one included
    bool endOfImageData = false; ///< a non-IDAT chunk has been read since the first IDAT
    std::int64_t recordEnd = 0;  ///< where the last record taken in ends
    LoadReason refusal;          ///< why the load refused the file; empty while nothing is refused
};

/// Where the current record ends and where the file ends (for the IEND rule).
struct RecordPlace {
    std::int64_t positionAfterRecord = 0;
    std::int64_t fileLength = 0;
};

/// The refusal of a file that does not start with the signature.
LoadReason SignatureRefusal();

/// The checks of a record whose head (length and type fields) has just been read from `source`,
/// made before its data is read: IsValidChunk, and that the whole record lies within the source
/// (a record that runs past the end cannot end a load that succeeds).
bool PassesHeadRules(const ChunkHead& head, const platform::ByteSource& source, LoadState& state);

/// Takes the record that has just been read into the state (it counts it, and a chunk other
/// than IDAT read while "IDAT1" is stored ends the image data), then answers whether it passes
/// the rule of its type (types compared exactly). The IHDR rule parses and validates the header
/// into state.header.
bool PassesRules(const ChunkView& chunk, LoadState& state, const RecordPlace& place);

/// The rule of the whole file, checked once its IEND record is stored: a palette image holds a
/// PLTE chunk.
bool PassesEndRules(LoadState& state);

} // namespace orvane
