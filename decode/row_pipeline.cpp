#include "decode/row_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decode/filter_rows.h"
#include "decode/image_data.h"

namespace orvane {

namespace {

// Thrown through the inflater driver when the worker could not allocate the bitmap.
struct SteppingAside {};

} // namespace

// The ring as the inflater's output: each window ends at the ring's end, at the batch size, at
// the capacity and before the rows the worker still reads; a full window is published first.
class RowPipeline::RingOutput final : public platform::InflateOutput {
public:
    explicit RingOutput(RowPipeline& pipe) : pipe_(pipe) {}

    void Next(std::size_t produced, std::uint8_t*& window, std::size_t& room) override {
        std::unique_lock lock(pipe_.mutex_);
        pipe_.published_ = produced;
        pipe_.changed_.notify_all();
        if (produced >= pipe_.capacity_) {
            window = nullptr;
            room = 0;
            return;
        }
        pipe_.changed_.wait(lock, [&] {
            return pipe_.stopped_ || pipe_.bitmap_ == Bitmap::Failed || pipe_.Limit() > produced;
        });
        if (pipe_.stopped_ || pipe_.bitmap_ == Bitmap::Failed) {
            throw SteppingAside{};
        }
        const std::size_t at = produced % pipe_.ring_;
        room = std::min(
            {pipe_.Limit() - produced, pipe_.ring_ - at, pipe_.batch_, pipe_.capacity_ - produced});
        window = pipe_.ringData_.get() + at;
    }

private:
    RowPipeline& pipe_;
};

std::size_t RowPipeline::RingSize(const RowWork& work, const RowPipelineShape& shape) {
    if (work.length < 2 || work.height == 0 ||
        std::uint64_t{work.length} * work.height < shape.from) {
        return 0;
    }
    // Never more than the whole image's scanlines, which the load would hold otherwise.
    const std::size_t rows = std::max<std::size_t>(2, shape.ringBytes / work.length);
    return std::min(rows, work.height) * work.length;
}

RowPipeline::RowPipeline(const RowWork& work, const RowPipelineShape& shape)
    : work_(work), capacity_(work.length * work.height), ring_(RingSize(work, shape)),
      batch_(std::max<std::size_t>(shape.batchBytes, 1)) {
    if (ring_ == 0) {
        ring_ = std::min(capacity_, 2 * work.length); // a caller that did not ask RingSize
    }
    ringData_.reset(new std::uint8_t[ring_]);
    worker_ = std::thread([this] { Work(); });
}

RowPipeline::~RowPipeline() {
    Stop();
}

void RowPipeline::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::size_t RowPipeline::Limit() const {
    // The worker still reads the rows from rowsDone_ - 1 (the prior row) on.
    return (std::max<std::size_t>(rowsDone_, 1) - 1) * work_.length + ring_;
}

RowPipeline::Result RowPipeline::Inflate(platform::InflateStream& stream,
                                         std::span<const platform::InflatePiece> pieces) {
    RingOutput output(*this);
    platform::PieceListInput input(pieces);
    std::size_t produced = 0;
    try {
        const platform::InflateStatus status =
            platform::InflatePieces(stream, input, output, produced);
        if (!InflationSucceeded(status, produced, capacity_)) {
            failure_ = status;
            Stop();
            return Result::Failed;
        }
        // The rows the stream did not produce read as zero.
        while (produced < capacity_) {
            std::uint8_t* window = nullptr;
            std::size_t room = 0;
            output.Next(produced, window, room);
            std::memset(window, 0, room);
            produced += room;
        }
    } catch (const SteppingAside&) {
        Stop();
        return Result::SteppedAside;
    }
    std::unique_lock lock(mutex_);
    published_ = capacity_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return bitmap_ != Bitmap::Pending; });
    if (bitmap_ == Bitmap::Failed) {
        lock.unlock();
        Stop();
        return Result::SteppedAside;
    }
    return Result::Inflated;
}

Bytes RowPipeline::Finish() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return rowsDone_ == work_.height || stopped_; });
    }
    Stop();
    return std::move(bits_);
}

void RowPipeline::Work() {
    try {
        bits_.resize(work_.stride * work_.height);
    } catch (const std::bad_alloc&) {
        const std::lock_guard lock(mutex_);
        bitmap_ = Bitmap::Failed;
        changed_.notify_all();
        return;
    }
    std::size_t done = 0;
    {
        const std::lock_guard lock(mutex_);
        bitmap_ = Bitmap::Ready;
    }
    changed_.notify_all();
    const std::size_t length = work_.length;
    while (done < work_.height) {
        std::size_t ready = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopped_ || published_ / length > done; });
            if (stopped_) {
                return;
            }
            ready = std::min(published_ / length, work_.height);
        }
        // The rows published so far, in runs that end at the ring's end.
        while (done < ready) {
            const std::size_t at = done * length % ring_;
            const std::size_t rows = std::min(ready - done, (ring_ - at) / length);
            const std::uint8_t* prior =
                done == 0 ? nullptr : ringData_.get() + (done - 1) * length % ring_ + 1;
            std::uint8_t* first = ringData_.get() + at;
            UnfilterInPlace(work_.kernels, first, rows, length, work_.unit, prior);
            ConvertRowsInto(work_.kernels, work_.conversion, work_.width, work_.height, done, rows,
                            first + 1, length, length - 1, work_.pixels, work_.stride,
                            bits_.data());
            done += rows;
            {
                const std::lock_guard lock(mutex_);
                rowsDone_ = done;
            }
            changed_.notify_all();
        }
    }
}

} // namespace orvane
