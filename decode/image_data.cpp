#include "decode/image_data.h"

#include <cstring>
#include <string>

#include "decode/chunk_data.h"
#include "platform/zlib_binding.h"

namespace orvane {

namespace {

// The stored IDAT pieces in key order, up to the first missing number, passed to `visit`.
template <typename Visit>
void ForEachImageDataPiece(const ChunkStore& chunks, Visit visit) {
    for (std::uint64_t n = 1;; ++n) {
        const PNGCHUNK* piece = chunks.Find("IDAT" + std::to_string(n));
        if (piece == nullptr) {
            return;
        }
        visit(*piece);
    }
}

} // namespace

Bytes JoinImageData(const ChunkStore& chunks) {
    Bytes joined;
    if (!HasHeader(chunks)) {
        return joined;
    }
    // Sized once from the pieces' lengths, then filled in order.
    std::size_t total = 0;
    ForEachImageDataPiece(chunks, [&](const PNGCHUNK& piece) { total += EffectiveLength(piece); });
    joined.resize(total);
    std::size_t at = 0;
    ForEachImageDataPiece(chunks, [&](const PNGCHUNK& piece) {
        const std::size_t length = EffectiveLength(piece);
        if (length > 0) {
            std::memcpy(joined.data() + at, piece.ChkData.data(), length);
            at += length;
        }
    });
    return joined;
}

Bytes Inflate(const Bytes& data, std::int32_t& expectedSize) {
    if (data.empty() || expectedSize <= 0) {
        return {};
    }
    Bytes output(static_cast<std::size_t>(expectedSize), 0);
    std::size_t produced = output.size();
    const platform::InflateStatus status =
        platform::Uncompress(output.data(), produced, data.data(), data.size());
    if (status != platform::InflateStatus::Ok) {
        return {};
    }
    expectedSize = static_cast<std::int32_t>(produced);
    if (produced == 0) {
        return {};
    }
    return output;
}

} // namespace orvane
