// Chunk type codes: which are well formed, which are critical.
#pragma once

#include <cstdint>

#include "base/chunk_view.h"
#include "base/records.h"

namespace orvane {

/// True for the ASCII letters A-Z (65-90) and a-z (97-122).
bool IsLetter(std::uint8_t c);

/// True when the byte is below 97: upper case for a letter (and for digits and 0 as well).
bool IsUpper(std::uint8_t c);

/// The first test of IsValidChunk that a record fails.
enum class ChunkFault {
    None,
    NegativeLength, ///< ChkLength is below 0
    NotLetters,     ///< the type is not four ASCII letters
    LowerCaseThird, ///< the type's third letter is lower case
};

/// Which test of IsValidChunk the record fails first, None when it passes them all.
ChunkFault FindChunkFault(const ChunkView& chunk);

/// True when ChkLength is not negative, the type is four letters and its third is upper case.
bool IsValidChunk(const ChunkView& chunk);

/// True when the first character of the type is upper case (IsUpper).
bool IsCritical(const ChunkView& chunk);

} // namespace orvane
