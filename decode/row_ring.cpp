/*
 * Carries inflated scanlines through a fixed ring into the bitmap. InflateRows drives an output
 * that hands out the windows RowRing places; Ready turns a byte count into rows that may be
 * finished, and FinishRun unfilters them in the ring itself, then converts them. Bytes produced
 * and rows done steer it all, yet RowRing stores neither, so the caller has to pass counts that
 * match.
 */
#include "decode/row_ring.h"

#include <algorithm>
#include <cstring>

#include "decode/bitmap_rows.h"
#include "decode/filter_rows.h"

namespace orvane {

namespace {

// The rows finished together in a ring of `rows` scanlines: groups of kUnfilterRowGroup only where
// the ring holds four of them, so that the rows waiting for their group leave the inflater room.
std::size_t GroupFor(std::size_t rows) {
    return rows >= 4 * kUnfilterRowGroup ? kUnfilterRowGroup : 1;
}

} // namespace

std::size_t RowRing::SizeFor(const RowWork& work, std::size_t ringBytes) {
    if (work.length == 0 || work.height == 0) {
        return 0;
    }
    // Never more than the whole image's scanlines, which the load would hold otherwise.
    std::size_t rows = std::min(std::max<std::size_t>(2, ringBytes / work.length), work.height);
    // A ring shorter than the image wraps; rounding it down to whole groups keeps a group from
    // being split at the ring's end.
    if (rows < work.height) {
        rows -= rows % GroupFor(rows);
    }
    return rows * work.length;
}

RowRing::RowRing(const RowWork& work, std::size_t ringBytes, std::size_t batchBytes,
                 std::size_t tailBytes)
    : work_(work), capacity_(work.length * work.height), ring_(SizeFor(work, ringBytes)),
      batch_(std::max<std::size_t>(batchBytes, 1)), tail_(tailBytes),
      group_(work.length == 0 ? 1 : GroupFor(ring_ / work.length)) {
    data_.reset(new std::uint8_t[std::max<std::size_t>(ring_, 1)]);
}

std::size_t RowRing::Limit(std::size_t done) const noexcept {
    // With 100-byte scanlines and a 400-byte ring, 3 finished rows give 200 + 400 = 600: row 2
    // stays as the prior row. Counts 0 and 1 both give 400.
    return (std::max<std::size_t>(done, 1) - 1) * work_.length + ring_;
}

bool RowRing::HasWindow(std::size_t produced, std::size_t done) const noexcept {
    return produced >= capacity_ || Limit(done) > produced;
}

void RowRing::Window(std::size_t produced, std::size_t done, std::uint8_t*& window,
                     std::size_t& room) const noexcept {
    if (produced >= capacity_) {
        window = nullptr;
        room = 0;
        return;
    }
    const std::size_t at = produced % ring_;
    const std::size_t left = capacity_ - produced;
    // Without HasWindow the first difference could wrap below zero; with it, every term is at
    // least 1.
    room = std::min({Limit(done) - produced, ring_ - at, batch_, left});
    if (tail_ > 0) {
        // For 100 KiB left and a 16 KiB tail, the windows are 50, 25, 16 and 9 KiB when nothing
        // else cuts them shorter.
        room = std::min(room, std::max(tail_, left / 2));
    }
    window = data_.get() + at;
}

std::size_t RowRing::Ready(std::size_t produced) const noexcept {
    if (produced >= capacity_) {
        return work_.height;
    }
    // A scanline length of 0 makes the capacity 0, so the test above answers before this division.
    const std::size_t rows = produced / work_.length;
    return rows - rows % group_;
}

std::size_t RowRing::FinishRun(std::size_t done, std::size_t ready, std::uint8_t* bits) const {
    const std::size_t length = work_.length;
    const std::size_t at = done * length % ring_;
    const std::size_t rows = std::min(ready - done, (ring_ - at) / length);
    // When the run starts at the ring's beginning, the modulo finds the prior row at its end. The
    // 1 skips the filter-type byte.
    const std::uint8_t* prior = done == 0 ? nullptr : data_.get() + (done - 1) * length % ring_ + 1;
    std::uint8_t* first = data_.get() + at;
    UnfilterInPlace(work_.kernels, first, rows, length, work_.unit, prior);
    ConvertRowRun(work_, done, rows, first + 1, length, bits);
    return done + rows;
}

void RowRing::Finish(std::size_t done, std::size_t ready, std::uint8_t* bits) const {
    while (done < ready) {
        done = FinishRun(done, ready, bits);
    }
}

Inflation InflateRows(platform::InflateStream& stream,
                      std::span<const platform::InflatePiece> pieces,
                      platform::InflateOutput& output, std::size_t capacity) {
    platform::PieceListInput input(pieces);
    std::size_t produced = 0;
    const platform::InflateStatus status = platform::InflatePieces(stream, input, output, produced);
    if (!InflationSucceeded(status, produced, capacity)) {
        return {false, status};
    }
    // The rows the stream did not produce read as zero.
    std::uint8_t* window = nullptr;
    std::size_t room = 0;
    while (produced < capacity) {
        output.Next(produced, window, room);
        // A zero filter-type byte means no filter, so wholly missing rows stay zero through
        // unfiltering.
        std::memset(window, 0, room);
        produced += room;
    }
    output.Next(capacity, window, room);
    return {true, status};
}

} // namespace orvane
