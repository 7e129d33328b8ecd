// Reading a PNG file: existence, the signature and the chunk records.
#pragma once

#include <cstdint>
#include <string>

#include "base/records.h"
#include "platform/file.h"

namespace orvane {

/// True when the file system reports a length of 0 or more for the name; every failure of the
/// request is absorbed and answers false.
bool FileExists(const std::string& FileName);

/// Reads 8 bytes and answers whether they are the PNG signature 137 80 78 71 13 10 26 10.
bool HasSignature(platform::ByteSource& file);

/// Reverses the four bytes of v.
std::int32_t SwapLong(std::int32_t v);

/// One character per byte, the character's code being the byte's value.
std::string BytesToString(const Bytes& bytes);

/// The first 8 bytes of a record: its length field and its type.
struct ChunkHead {
    std::int32_t ChkLength = 0;
    std::string ChkType;
};

/// Reads the length and type fields of the next record.
ChunkHead ReadChunkHead(platform::ByteSource& file);

/// True when the rest of a record whose head has just been read (its data when ChkLength is
/// positive, then its CRC) lies within the file.
bool RecordFits(const platform::ByteSource& file, std::int32_t ChkLength);

/// Reads the CRC field of a record whose data have just been read.
std::int32_t ReadChunkCRC(platform::ByteSource& file);

/// Reads the rest of a record after its head: ChkLength bytes of data when it is positive (the
/// array is allocated once at that size), then the CRC field. Throws std::bad_alloc when the data
/// cannot be had, and what the source throws.
PNGCHUNK ReadChunkBody(platform::ByteSource& file, ChunkHead head);

/// Reads one whole record. Bytes beyond the end of the file read as 0, so a record read wholly
/// past the end has length 0, a type of four 0 characters and CRC 0.
PNGCHUNK ReadChunk(platform::ByteSource& file);

} // namespace orvane
