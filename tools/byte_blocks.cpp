/*
 * Gathers input in a list of blocks that are filled only up to their reserved capacity, so bytes
 * already read stay in place. Room extends the last block and hands out the new part, and Keep
 * cuts it back to what was really read. Each Room needs its Keep before the next Room, because
 * only the latest room is remembered. CopyOut reads across block ends, and Join empties the
 * object.
 */
#include "tools/byte_blocks.h"

#include <algorithm>
#include <cstring>

namespace orvane::tool {

namespace {

constexpr std::size_t kSmallestBlock = 64 * 1024;
// Above the C library's largest threshold for mapping a block of its own, so that a released
// block goes back to the system at once.
constexpr std::size_t kLargestBlock = 64 * 1024 * 1024;

} // namespace

std::span<std::uint8_t> ByteBlocks::Room(std::size_t most) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        // Without an expected size the blocks run 64, 64, 128, 256 KiB and so on, each as large as
        // all the input before it.
        const std::size_t capacity = blocks_.empty() && expected_ > 0
                                         ? expected_
                                         : std::clamp(size_, kSmallestBlock, kLargestBlock);
        Bytes block;
        block.reserve(capacity);
        blocks_.push_back(std::move(block));
    }
    Bytes& last = blocks_.back();
    const std::size_t have = last.size();
    // Staying within the capacity means that the resize never reallocates. The room may therefore
    // be smaller than `most`.
    const std::size_t room = std::min(most, last.capacity() - have);
    last.resize(have + room);
    lastRoom_ = room;
    return {last.data() + have, room};
}

void ByteBlocks::Keep(std::size_t n) {
    Bytes& last = blocks_.back();
    // With 100 bytes held, a room of 50 and 30 read, this is 150 - 50 + 30 = 130. A larger `n`
    // counts as the whole room.
    last.resize(last.size() - lastRoom_ + std::min(n, lastRoom_));
    size_ += std::min(n, lastRoom_);
    lastRoom_ = 0;
}

void ByteBlocks::CopyOut(std::size_t at, std::span<std::uint8_t> out) const {
    std::size_t start = 0; // of the block at hand
    std::size_t done = 0;
    for (const Bytes& block : blocks_) {
        if (done == out.size()) {
            return;
        }
        const std::size_t from = at + done;
        // With two blocks of 10, 4 bytes from position 8 are 2 from the end of the first and 2
        // from the start of the second.
        if (from < start + block.size()) {
            const std::size_t n = std::min(out.size() - done, start + block.size() - from);
            std::memcpy(out.data() + done, block.data() + (from - start), n);
            done += n;
        }
        start += block.size();
    }
}

Bytes ByteBlocks::Join() {
    if (blocks_.size() == 1) {
        Bytes whole = std::move(blocks_.front());
        blocks_.clear();
        size_ = 0;
        return whole;
    }
    Bytes whole;
    // Reserved before any block is touched: if this throws, nothing is lost, and the inserts below
    // need no further allocation.
    whole.reserve(size_);
    for (Bytes& block : blocks_) {
        whole.insert(whole.end(), block.begin(), block.end());
        // Swapping with an empty buffer frees the block's memory at once; clear() would keep its
        // capacity.
        Bytes().swap(block);
    }
    blocks_.clear();
    size_ = 0;
    return whole;
}

} // namespace orvane::tool
