// Inflation fused with the row work on the caller's thread: the inflater fills a small ring of
// scanlines, and after each window the rows it finished are unfiltered and converted straight into
// the bitmap while they are still in cache. No buffer holds the whole image's scanlines. The bytes
// are exactly those of the whole buffer's road: inflating, unfiltering and converting the whole
// image one step after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/records.h"
#include "decode/row_pipeline_shape.h"
#include "decode/row_ring.h"
#include "decode/row_work.h"
#include "platform/inflate_stream.h"

namespace orvane {

class FusedRows {
public:
    /// Allocates the ring (of about shape.fusedRingBytes) and the bitmap, unwritten. Throws
    /// std::bad_alloc when either cannot be allocated.
    FusedRows(const RowWork& work, const RowPipelineShape& shape);

    /// Inflates the stream of `pieces` with `stream`, finishing each row as it is produced:
    /// Inflated once the stream has ended and every row, the zero rows the stream did not produce
    /// among them, is in the bitmap; Failed, the bitmap then of no use, by InflationSucceeded.
    /// Never SteppedAside: the bitmap exists from the start.
    RingResult Inflate(platform::InflateStream& stream,
                       std::span<const platform::InflatePiece> pieces);

    /// What the inflater answered when Inflate returned Failed.
    platform::InflateStatus FailureStatus() const noexcept { return failure_; }

    /// Hands over the bitmap. Only after a successful Inflate.
    BitmapBytes Finish() { return std::move(bits_); }

private:
    class Output;

    RowRing ring_;
    BitmapBytes bits_;
    platform::InflateStatus failure_ = platform::InflateStatus::Ok;
};

} // namespace orvane
