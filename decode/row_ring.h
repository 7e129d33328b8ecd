// A ring of scanlines between the inflater and the bitmap: the windows the inflater fills, and the
// unfiltering and conversion of each run of finished rows straight into the bitmap. The worker of
// decode/row_pipeline.h and the fused road of decode/fused_rows.h both go through it; only who
// finishes the rows, and when, differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "decode/image_data.h"
#include "decode/row_work.h"
#include "platform/inflate_stream.h"

namespace orvane {

/// How a road through a ring ended its inflation.
enum class RingResult {
    Inflated,     ///< a complete stream; every row is, or goes on to be, in the bitmap
    Failed,       ///< the stream does not inflate, by InflationSucceeded
    SteppedAside, ///< the bitmap could not be allocated: nothing was delivered
};

class RowRing {
public:
    /// The ring's size for `work` from about `ringBytes`: whole scanlines, at least two (or the
    /// image's one), at most the image's, and whole groups of rows where it holds four of them;
    /// 0 for an image of no scanline bytes.
    static std::size_t SizeFor(const RowWork& work, std::size_t ringBytes);

    /// Allocates the ring, the inflater filling at most `batchBytes` (at least 1) at a time;
    /// with `tailBytes`, windows over the last stretch of the scanlines shrink towards it (see
    /// Window). Throws std::bad_alloc when it cannot be allocated.
    RowRing(const RowWork& work, std::size_t ringBytes, std::size_t batchBytes,
            std::size_t tailBytes = 0);

    /// Bytes of all the image's scanlines.
    std::size_t Capacity() const noexcept { return capacity_; }

    /// The stream offset the inflater may write up to once the rows before `done` are finished:
    /// the row before `done` stays, as the prior row of the next.
    std::size_t Limit(std::size_t done) const noexcept;

    /// True when Window can be given after `produced` stream bytes, the rows before `done`
    /// finished: the capacity is reached, or Limit(done) lies beyond `produced`.
    bool HasWindow(std::size_t produced, std::size_t done) const noexcept;

    /// The next window after `produced` stream bytes, the rows before `done` finished: it ends at
    /// the ring's end, at the batch size, at the capacity and at Limit(done), and, with tail
    /// bytes, at half of the bytes still to come once that is less than a batch, but never below
    /// the tail bytes: the last windows halve, so the rows of the last one are few. A window of no
    /// room (null) once the capacity is reached. Only while HasWindow.
    void Window(std::size_t produced, std::size_t done, std::uint8_t*& window,
                std::size_t& room) const noexcept;

    /// The rows that may be finished once `produced` stream bytes are in: whole rows, in whole
    /// groups of rows (kUnfilterRowGroup, where the ring holds four groups) until the capacity is
    /// reached, then every row.
    std::size_t Ready(std::size_t produced) const noexcept;

    /// Unfilters and converts (ConvertRowRun) the rows from `done` up to `ready` (a count Ready
    /// gave) that lie before the ring's end, into `bits` (the UnwrittenBitmap of `work`); returns
    /// the new count of finished rows.
    std::size_t FinishRun(std::size_t done, std::size_t ready, std::uint8_t* bits) const;

    /// FinishRun until the rows before `ready` are all finished.
    void Finish(std::size_t done, std::size_t ready, std::uint8_t* bits) const;

private:
    RowWork work_;
    std::size_t capacity_ = 0;
    std::size_t ring_ = 0; // a multiple of the scanline length
    std::size_t batch_ = 0;
    std::size_t tail_ = 0;  // 0: no shrinking windows at the end
    std::size_t group_ = 1; // rows finished together
    std::unique_ptr<std::uint8_t[]> data_;
};

/// The stream of `pieces` inflated with `stream` through `output` (windows of a RowRing), by
/// InflationSucceeded's rule for `capacity` bytes. On success the bytes the stream did not produce
/// go through the same windows as zeros, and `output` hears last of the full capacity.
Inflation InflateRows(platform::InflateStream& stream,
                      std::span<const platform::InflatePiece> pieces,
                      platform::InflateOutput& output, std::size_t capacity);

} // namespace orvane
