#include "decode/image_data.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/chunk_data.h"
#include "platform/inflate_stream.h"
#include "platform/page_hint.h"
#include "platform/zlib_binding.h"

namespace orvane {

Inflation FinishInflation(platform::InflateStatus status, std::size_t produced,
                          std::size_t capacity, std::uint8_t* out, std::int32_t& expectedSize) {
    if (status != platform::InflateStatus::Ok || produced > capacity) {
        return {false, status};
    }
    expectedSize = static_cast<std::int32_t>(produced);
    if (!InflationSucceeded(status, produced, capacity)) {
        return {};
    }
    // A complete stream that stops short leaves a zero tail.
    std::memset(out + produced, 0, capacity - produced);
    return {true, status};
}

bool InflationSucceeded(platform::InflateStatus status, std::size_t produced,
                        std::size_t capacity) {
    return status == platform::InflateStatus::Ok && produced > 0 && produced <= capacity;
}

Bytes JoinImageData(const ChunkStore& chunks) {
    Bytes joined;
    if (!HasHeader(chunks)) {
        return joined;
    }
    // The stored IDAT pieces in key order, up to the first missing number: the joined buffer
    // sized once from their lengths, then filled in order.
    std::size_t total = 0;
    chunks.ForEachNumbered("IDAT",
                           [&](const ChunkView& piece) { total += EffectiveLength(piece); });
    // Reserved, not resized: each byte is written once, by its copy.
    joined.reserve(total);
    platform::PreferLargePages(joined.data(), total);
    chunks.ForEachNumbered("IDAT", [&](const ChunkView& piece) {
        const std::uint8_t* data = piece.ChkData.data();
        joined.insert(joined.end(), data, data + EffectiveLength(piece));
    });
    return joined;
}

Bytes Inflate(const Bytes& data, std::int32_t& expectedSize) {
    if (data.empty() || expectedSize <= 0) {
        return {};
    }
    Bytes output(static_cast<std::size_t>(expectedSize), 0);
    if (!InflateInto(data, output.data(), expectedSize)) {
        return {};
    }
    return output;
}

Inflation InflateInto(const Bytes& data, std::uint8_t* out, std::int32_t& expectedSize) {
    return InflateInto(data.data(), data.size(), out, expectedSize);
}

Inflation InflateInto(const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                      std::int32_t& expectedSize) {
    if (size == 0 || expectedSize <= 0) {
        return {};
    }
    const auto capacity = static_cast<std::size_t>(expectedSize);
    std::size_t produced = capacity;
    const platform::InflateStatus status = platform::Uncompress(out, produced, data, size);
    return FinishInflation(status, produced, capacity, out, expectedSize);
}

std::vector<platform::InflatePiece> ImageDataPieces(const ChunkStore& chunks) {
    std::vector<platform::InflatePiece> pieces;
    if (!HasHeader(chunks)) {
        return pieces;
    }
    // The store lays the data of consecutive records one after another: a piece that starts where
    // the one before it ends is that piece made longer, so a file of many small IDATs gives a
    // list of a few long pieces.
    chunks.ForEachNumbered("IDAT", [&](const ChunkView& piece) {
        const std::size_t length = EffectiveLength(piece);
        if (length == 0) {
            return;
        }
        const std::uint8_t* data = piece.ChkData.data();
        if (!pieces.empty() && pieces.back().data + pieces.back().size == data) {
            pieces.back().size += length;
        } else {
            pieces.push_back({data, length});
        }
    });
    return pieces;
}

std::uint64_t ImageDataBytes(const ChunkStore& chunks) {
    std::uint64_t total = 0;
    for (const platform::InflatePiece& piece : ImageDataPieces(chunks)) {
        total += piece.size;
    }
    return total;
}

Inflation InflateImageData(const ChunkStore& chunks, std::uint8_t* out,
                           std::int32_t& expectedSize) {
    if (expectedSize <= 0) {
        return {};
    }
    const std::vector<platform::InflatePiece> pieces = ImageDataPieces(chunks);
    if (pieces.empty()) {
        return {};
    }
    const std::unique_ptr<platform::InflateStream> stream = platform::OpenInflateStream();
    if (stream == nullptr) {
        // Whole buffers only: a sole piece is its own joined stream.
        if (pieces.size() == 1) {
            return InflateInto(pieces[0].data, pieces[0].size, out, expectedSize);
        }
        return InflateInto(JoinImageData(chunks), out, expectedSize);
    }
    const auto capacity = static_cast<std::size_t>(expectedSize);
    platform::PieceListInput input(pieces);
    platform::BufferOutput output(out, capacity);
    std::size_t produced = 0;
    const platform::InflateStatus status =
        platform::InflatePieces(*stream, input, output, produced);
    return FinishInflation(status, produced, capacity, out, expectedSize);
}

} // namespace orvane
