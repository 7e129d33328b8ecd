#include "decode/row_pipeline.h"

#include <algorithm>
#include <new>

#include "decode/bitmap_rows.h"

namespace orvane {

namespace {

// Thrown through the inflater driver when the worker could not allocate the bitmap.
struct SteppingAside {};

} // namespace

// The ring as the inflater's output: a full window is published first, and the next waits for
// the worker to free its rows. The last window, which reaches the capacity, is kept back: the
// caller finishes its rows (Finish).
class RowPipeline::RingOutput final : public platform::InflateOutput {
public:
    explicit RingOutput(RowPipeline& pipe) : pipe_(pipe) {}

    void Next(std::size_t produced, std::uint8_t*& window, std::size_t& room) override {
        std::unique_lock lock(pipe_.mutex_);
        if (produced >= pipe_.ring_.Capacity()) {
            if (pipe_.stopped_ || pipe_.bitmap_ == Bitmap::Failed) {
                throw SteppingAside{};
            }
            pipe_.ring_.Window(produced, pipe_.rowsDone_, window, room); // none: the end
            return;
        }
        pipe_.published_ = produced;
        pipe_.changed_.notify_all();
        pipe_.changed_.wait(lock, [&] {
            return pipe_.stopped_ || pipe_.bitmap_ == Bitmap::Failed ||
                   pipe_.ring_.HasWindow(produced, pipe_.rowsDone_);
        });
        if (pipe_.stopped_ || pipe_.bitmap_ == Bitmap::Failed) {
            throw SteppingAside{};
        }
        pipe_.ring_.Window(produced, pipe_.rowsDone_, window, room);
    }

private:
    RowPipeline& pipe_;
};

RowPipeline::RowPipeline(const RowWork& work, const RowPipelineShape& shape)
    : work_(work), ring_(work, shape.ringBytes, shape.batchBytes, shape.tailBytes) {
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

RingResult RowPipeline::Inflate(platform::InflateStream& stream,
                                std::span<const platform::InflatePiece> pieces) {
    RingOutput output(*this);
    try {
        const Inflation inflation = InflateRows(stream, pieces, output, ring_.Capacity());
        if (!inflation) {
            failure_ = inflation.status;
            Stop();
            return RingResult::Failed;
        }
    } catch (const SteppingAside&) {
        Stop();
        return RingResult::SteppedAside;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return bitmap_ != Bitmap::Pending; });
    if (bitmap_ == Bitmap::Failed) {
        lock.unlock();
        Stop();
        return RingResult::SteppedAside;
    }
    return RingResult::Inflated;
}

bool RowPipeline::WorkerCaughtUp() const {
    return rowsDone_ == ring_.Ready(published_);
}

BitmapBytes RowPipeline::Finish() {
    std::size_t done = 0;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return WorkerCaughtUp(); });
        done = rowsDone_;
        // The worker has nothing more to do: it ends while this thread finishes the rows after
        // the ones it finished, touching neither the ring nor the bitmap again.
        stopped_ = true;
    }
    changed_.notify_all();
    ring_.Finish(done, work_.height, bits_.data());
    Stop();
    return std::move(bits_);
}

void RowPipeline::Work() {
    try {
        bits_ = UnwrittenBitmap(work_.height, work_.stride);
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
    while (done < work_.height) {
        std::size_t ready = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopped_ || ring_.Ready(published_) > done; });
            if (stopped_) {
                return;
            }
            ready = ring_.Ready(published_);
        }
        // The rows published so far, a run at a time, each freeing its part of the ring.
        while (done < ready) {
            done = ring_.FinishRun(done, ready, bits_.data());
            {
                const std::lock_guard lock(mutex_);
                rowsDone_ = done;
            }
            changed_.notify_all();
        }
    }
}

} // namespace orvane
