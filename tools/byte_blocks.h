// An input of unknown length held as it is read: in blocks that are never moved or copied while
// it grows, joined into one buffer once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/records.h"

namespace orvane::tool {

class ByteBlocks {
public:
    /// `expected`: the bytes the input is known to hold (a regular file's size), taken as the
    /// first block so that such an input is one block and its join copies nothing; 0 if unknown.
    explicit ByteBlocks(std::size_t expected = 0) : expected_(expected) {}

    std::size_t size() const noexcept { return size_; }

    /// Room for at most `most` more bytes at the end, to be filled by a read and then kept with
    /// Keep. The room is a new block when the last one is full: blocks double in size with the
    /// input, from 64 KiB up to 64 MiB, so that growing costs no copy and holds little more
    /// than the input. Throws std::bad_alloc.
    std::span<std::uint8_t> Room(std::size_t most);

    /// Keeps the first `n` bytes of the last Room.
    void Keep(std::size_t n);

    /// Copies `out.size()` bytes from position `at`, which must be held, wherever blocks end.
    void CopyOut(std::size_t at, std::span<std::uint8_t> out) const;

    /// The whole input as one buffer; the blocks are released as they are copied, so that the
    /// input is held about once. Throws std::bad_alloc (the blocks then kept).
    Bytes Join();

private:
    std::vector<Bytes> blocks_;
    std::size_t size_ = 0;     ///< bytes kept
    std::size_t lastRoom_ = 0; ///< bytes of the last Room not yet kept or given back
    std::size_t expected_;
};

} // namespace orvane::tool
