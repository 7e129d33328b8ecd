/*
 * Judges a chunk by its length field and four type bytes alone, never by its data. IsValidChunk
 * rests on FindChunkFault, whose tests run in a fixed order, so a record with several faults
 * reports the first.
 */
#include "chunks/chunk_type.h"

namespace orvane {

namespace {
std::uint8_t CodeAt(const ChunkView& chunk, std::size_t i) {
    // A missing byte reads as 0, which IsUpper accepts, so IsCritical answers true for an empty
    // type.
    return i < chunk.ChkType.size() ? static_cast<std::uint8_t>(chunk.ChkType[i]) : 0;
}
} // namespace

bool IsLetter(std::uint8_t c) {
    return (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}

bool IsUpper(std::uint8_t c) {
    return c < 97;
}

ChunkFault FindChunkFault(const ChunkView& chunk) {
    if (chunk.ChkLength < 0) {
        return ChunkFault::NegativeLength;
    }
    if (chunk.ChkType.size() != 4) {
        return ChunkFault::NotLetters;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (!IsLetter(CodeAt(chunk, i))) {
            return ChunkFault::NotLetters;
        }
    }
    // Below 97 means A-Z here because the loop has already ruled out non-letters.
    return IsUpper(CodeAt(chunk, 2)) ? ChunkFault::None : ChunkFault::LowerCaseThird;
}

bool IsValidChunk(const ChunkView& chunk) {
    return FindChunkFault(chunk) == ChunkFault::None;
}

bool IsCritical(const ChunkView& chunk) {
    return IsUpper(CodeAt(chunk, 0));
}

} // namespace orvane
