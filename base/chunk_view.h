// A chunk record seen where it is held: the fields of PNGCHUNK with the type and the data as
// views, so a store of many records need not hold a PNGCHUNK of each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records.h"

namespace orvane {

/// One chunk record, its type and data viewed where they are held: valid while the record's
/// holder (a ChunkStore, a PNGCHUNK) lives and is not changed. ToChunk() copies it out.
struct ChunkView {
    std::int32_t ChkLength = 0;            ///< the length field, as PNGCHUNK's
    std::string_view ChkType;              ///< the type, as PNGCHUNK's
    std::span<const std::uint8_t> ChkData; ///< the data, as PNGCHUNK's
    std::int32_t ChkCRC = 0;               ///< the CRC field, as PNGCHUNK's

    ChunkView() = default;
    ChunkView(std::int32_t length, std::string_view type, std::span<const std::uint8_t> data,
              std::int32_t crc) noexcept
        : ChkLength(length), ChkType(type), ChkData(data), ChkCRC(crc) {}
    /// A view of the record `chunk` (implicit: wherever a view is read, a PNGCHUNK may be given).
    ChunkView(const PNGCHUNK& chunk) noexcept // NOLINT(google-explicit-constructor)
        : ChkLength(chunk.ChkLength), ChkType(chunk.ChkType), ChkData(chunk.ChkData),
          ChkCRC(chunk.ChkCRC) {}

    /// The record as a PNGCHUNK of its own: the type and the data copied. Throws std::bad_alloc
    /// when they cannot be.
    PNGCHUNK ToChunk() const {
        PNGCHUNK chunk;
        chunk.ChkLength = ChkLength;
        chunk.ChkType.assign(ChkType);
        chunk.ChkData.assign(ChkData.begin(), ChkData.end());
        chunk.ChkCRC = ChkCRC;
        return chunk;
    }

    /// The data as a byte buffer of its own.
    Bytes Data() const { return Bytes(ChkData.begin(), ChkData.end()); }
};

} // namespace orvane
