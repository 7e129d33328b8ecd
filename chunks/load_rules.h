// The rules of the load, all in one place: what a record's head must be before its data is read,
// the bookkeeping of what has been read, one check per chunk type (applied to each whole record
// before it is announced and stored), and the check of the whole file once its IEND record is
// stored. Each answers true when the rule holds; the chunk loop (chunks/read_chunks.h) applies
// them in that order.
#pragma once

#include <cstdint>

#include "chunks/chunk_reader.h"
#include "chunks/chunk_store.h"
#include "image/records.h"
#include "platform/file.h"

namespace orvane {

/// The working state of one load that the rules read and write.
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

/// The rules of a record whose head has just been read from `source`: the length and type code
/// are well formed (IsValidChunk), and the rest of the record lies within the source (a record
/// that runs past the end cannot end a load that succeeds, so it is refused before its data is
/// allocated).
bool PassesHeadRules(const ChunkHead& head, const platform::ByteSource& source);

/// Takes the record that has just been read into the state (it counts it, and a chunk other
/// than IDAT read while "IDAT1" is stored ends the image data), then answers whether it passes
/// the rule of its type (types compared exactly). The IHDR rule parses and validates the header
/// into state.header.
bool PassesRules(const PNGCHUNK& chunk, LoadState& state, const RecordPlace& place);

/// The rule of the whole file, checked once its IEND record is stored: a palette image holds a
/// PLTE chunk.
bool PassesEndRules(const LoadState& state);

} // namespace orvane
