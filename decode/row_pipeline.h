// Inflation overlapped with the row work: the caller's thread inflates the stored IDAT pieces
// into a ring of scanlines while one worker thread unfilters each batch of finished rows and
// converts it straight into the bitmap. The rows of the last window are the caller's own: once
// the worker has finished every row handed to it, the caller finishes them, so that the end of a
// load waits for no hand-over to a thread and back. The worker touches only the ring and the
// bitmap: no listener, object or device. The bytes are exactly those of the whole buffer's
// road: inflating, unfiltering and converting the whole image one step after the other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "base/records.h"
#include "decode/row_pipeline_shape.h"
#include "decode/row_ring.h"
#include "decode/row_work.h"
#include "platform/inflate_stream.h"

namespace orvane {

class RowPipeline {
public:
    /// Allocates the ring and starts the worker, which allocates the bitmap, unwritten. Throws
    /// std::bad_alloc when the ring cannot be allocated, and std::system_error when no thread
    /// can be started.
    RowPipeline(const RowWork& work, const RowPipelineShape& shape);
    /// Stops the worker, whatever it was doing, and waits for it.
    ~RowPipeline();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    /// Inflates the stream of `pieces` with `stream`, on the caller's thread: Inflated once the
    /// stream has ended and the rows it did not produce are zero; the worker may still be busy
    /// with the rows handed to it, the rows of the last window are not handed over. Failed leaves
    /// the worker stopped.
    RingResult Inflate(platform::InflateStream& stream,
                       std::span<const platform::InflatePiece> pieces);

    /// What the inflater answered when Inflate returned Failed.
    platform::InflateStatus FailureStatus() const noexcept { return failure_; }

    /// Waits until the worker has finished the rows handed to it, stops it, finishes the others
    /// on the caller's thread and hands over the bitmap. Only after Inflated.
    BitmapBytes Finish();

private:
    class RingOutput;

    void Work();
    void Stop();
    // True once the worker has finished every row handed to it (under mutex_).
    bool WorkerCaughtUp() const;

    RowWork work_;
    RowRing ring_;
    BitmapBytes bits_;
    platform::InflateStatus failure_ = platform::InflateStatus::Ok;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t published_ = 0; // stream bytes the worker may read
    std::size_t rowsDone_ = 0;  // rows the worker has finished
    bool stopped_ = false;
    enum class Bitmap { Pending, Ready, Failed } bitmap_ = Bitmap::Pending;

    std::thread worker_; // last: started once everything above exists
};

} // namespace orvane
