// How much of a stored chunk decoding may read.
#pragma once

#include <cstddef>

#include "base/chunk_view.h"
#include "base/records.h"

namespace orvane {

/// The number of data bytes of the record that decoding reads: ChkLength clamped to the range
/// 0 to ChkData.size(). A ChunkFound listener may leave a ChkLength that no longer matches the
/// data; every read of chunk data during decoding goes through this one length.
inline std::size_t EffectiveLength(const ChunkView& chunk) {
    if (chunk.ChkLength <= 0) {
        return 0;
    }
    const auto stated = static_cast<std::size_t>(chunk.ChkLength);
    return stated < chunk.ChkData.size() ? stated : chunk.ChkData.size();
}

} // namespace orvane
