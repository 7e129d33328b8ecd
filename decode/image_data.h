// The first stage of decoding: the IDAT pieces as one zlib stream, inflated into the image's
// filtered scanlines, either joined into one buffer first or, where the inflater streams, read
// from the stored pieces in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/records.h"
#include "chunks/chunk_store.h"
#include "platform/inflate_stream.h"
#include "platform/zlib_binding.h"

namespace orvane {

/// The data of IDAT1, IDAT2, ... in key order, the walk ending at the first missing number; each
/// piece contributes its EffectiveLength bytes. Empty when the store holds no "IHDR1", no IDAT,
/// or only IDATs without data. Throws std::bad_alloc when memory runs out.
Bytes JoinImageData(const ChunkStore& chunks);

/// Inflates the zlib stream `data` into a zero-filled buffer of exactly `expectedSize` bytes.
/// On success returns that whole buffer (a complete stream that produces fewer bytes leaves a
/// zero tail) and sets `expectedSize` to the number of bytes produced. Returns an empty buffer,
/// without calling the inflater, when `data` is empty or `expectedSize` is not positive; and an
/// empty buffer when the stream is damaged, cut short, would produce more than `expectedSize`,
/// produces nothing, or the inflater fails. Bytes after the stream's end are ignored. Throws
/// std::bad_alloc when the output cannot be allocated.
Bytes Inflate(const Bytes& data, std::int32_t& expectedSize);

/// How InflateInto ended: whether the buffer holds the inflated stream, and what the inflater
/// answered (Ok also when it was not called, or when its complete stream was of no use: it
/// produced nothing or more than the buffer holds).
struct Inflation {
    bool inflated = false;
    platform::InflateStatus status = platform::InflateStatus::Ok;

    explicit operator bool() const noexcept { return inflated; }
};

/// Inflate's contract over a buffer the caller owns, which needs no zero-fill beforehand:
/// inflates `data` into out[0, expectedSize) and, on success, zeroes the bytes from the produced
/// count to the end, sets `expectedSize` to the produced count and answers inflated. Answers not
/// inflated, the buffer's contents then being of no use, in every case where Inflate returns an
/// empty buffer.
Inflation InflateInto(const Bytes& data, std::uint8_t* out, std::int32_t& expectedSize);

/// InflateInto over the stream data[0, size), wherever it is held (the data of a sole IDAT piece
/// is inflated where it is stored, with no joined copy).
Inflation InflateInto(const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                      std::int32_t& expectedSize);

/// InflateInto's answer for an inflation into out[0, capacity) that ended with `status` after
/// producing `produced` bytes: on success the zero tail written and `expectedSize` set to the
/// produced count.
Inflation FinishInflation(platform::InflateStatus status, std::size_t produced,
                          std::size_t capacity, std::uint8_t* out, std::int32_t& expectedSize);

/// The one rule of a successful inflation into `capacity` bytes: a complete stream (Ok) that
/// produced at least one byte and no more than the capacity.
bool InflationSucceeded(platform::InflateStatus status, std::size_t produced, std::size_t capacity);

/// The bytes JoinImageData joins, where they are stored, as pieces in order: each IDAT's
/// EffectiveLength bytes, those of consecutive IDATs that lie one after another given as one
/// piece. Empty when the store holds no "IHDR1" or the IDATs hold no data.
std::vector<platform::InflatePiece> ImageDataPieces(const ChunkStore& chunks);

/// The bytes of the pieces ImageDataPieces gives, summed.
std::uint64_t ImageDataBytes(const ChunkStore& chunks);

/// The image data of `chunks` (the pieces JoinImageData joins, each of its EffectiveLength)
/// inflated with InflateInto's contract into out[0, expectedSize). An inflater that streams reads
/// the stored pieces in turn, with no joined copy; one that takes whole buffers inflates a sole
/// piece where it is stored and more pieces from their joined copy, released before this returns.
/// Not inflated, without calling the inflater, when the pieces hold no data. Throws
/// std::bad_alloc when memory runs out.
Inflation InflateImageData(const ChunkStore& chunks, std::uint8_t* out, std::int32_t& expectedSize);

} // namespace orvane
