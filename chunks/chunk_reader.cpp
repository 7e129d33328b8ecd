/*
 * Reads PNG records field by field from a ByteSource, whose read position is the state the readers
 * share. Calls must therefore follow the file's order: signature, then for each record its head
 * and the rest. ReadChunk does a whole record; a caller that reads the data itself can combine
 * ReadChunkHead, RecordFits and ReadChunkCRC.
 */
#include "chunks/chunk_reader.h"

#include <array>

namespace orvane {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

// The four bytes as stored, taken as a little-endian integer and swapped: the big-endian value.
std::int32_t ReadLong(platform::ByteSource& file) {
    std::array<std::uint8_t, 4> b{};
    file.Read(b.data(), b.size());
    // Stored bytes 0 0 0 13 give 0x0D000000 here, which SwapLong turns into 13.
    const std::uint32_t little = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                 std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    return SwapLong(static_cast<std::int32_t>(little));
}

} // namespace

bool FileExists(const std::string& FileName) {
    const auto length = platform::FileLength(FileName);
    return length.has_value() && *length >= 0;
}

bool HasSignature(platform::ByteSource& file) {
    std::array<std::uint8_t, 8> b{};
    file.Read(b.data(), b.size());
    return b == kSignature;
}

std::int32_t SwapLong(std::int32_t v) {
    // Unsigned, so that the right shifts bring in zeros instead of copies of the sign bit.
    const auto u = static_cast<std::uint32_t>(v);
    return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) |
                                     (u << 24));
}

std::string BytesToString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

ChunkHead ReadChunkHead(platform::ByteSource& file) {
    ChunkHead head;
    head.ChkLength = ReadLong(file);
    std::array<std::uint8_t, 4> type{};
    file.Read(type.data(), type.size());
    head.ChkType.assign(type.begin(), type.end()); // as BytesToString: one character per byte
    return head;
}

bool RecordFits(const platform::ByteSource& file, std::int32_t ChkLength) {
    // Widened to 64 bits because adding 4 to a length near 2^31 would overflow. A length of 13
    // needs 17 bytes left.
    const std::int64_t data = ChkLength > 0 ? ChkLength : 0;
    return data + 4 <= file.Remaining();
}

std::int32_t ReadChunkCRC(platform::ByteSource& file) {
    return ReadLong(file);
}

PNGCHUNK ReadChunkBody(platform::ByteSource& file, ChunkHead head) {
    PNGCHUNK chunk;
    chunk.ChkLength = head.ChkLength;
    chunk.ChkType = std::move(head.ChkType);
    // A stored length of 2^31 or more arrives negative: no data are read and the next four bytes
    // become the CRC.
    if (chunk.ChkLength > 0) {
        file.ReadInto(chunk.ChkData, static_cast<std::size_t>(chunk.ChkLength));
    }
    chunk.ChkCRC = ReadLong(file);
    return chunk;
}

PNGCHUNK ReadChunk(platform::ByteSource& file) {
    return ReadChunkBody(file, ReadChunkHead(file));
}

} // namespace orvane
