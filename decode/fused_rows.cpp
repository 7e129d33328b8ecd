#include "decode/fused_rows.h"

#include <algorithm>

#include "decode/bitmap_rows.h"

namespace orvane {

// The ring as the inflater's output: before each window, the rows finished so far go into the
// bitmap, freeing their part of the ring.
class FusedRows::Output final : public platform::InflateOutput {
public:
    explicit Output(FusedRows& rows) : rows_(rows) {}

    void Next(std::size_t produced, std::uint8_t*& window, std::size_t& room) override {
        const std::size_t ready = rows_.ring_.Ready(produced);
        rows_.ring_.Finish(done_, ready, rows_.bits_.data());
        done_ = std::max(done_, ready);
        rows_.ring_.Window(produced, done_, window, room);
    }

private:
    FusedRows& rows_;
    std::size_t done_ = 0;
};

FusedRows::FusedRows(const RowWork& work, const RowPipelineShape& shape)
    : ring_(work, shape.fusedRingBytes, shape.fusedBatchBytes),
      bits_(UnwrittenBitmap(work.height, work.stride)) {}

RingResult FusedRows::Inflate(platform::InflateStream& stream,
                              std::span<const platform::InflatePiece> pieces) {
    Output output(*this);
    const Inflation inflation = InflateRows(stream, pieces, output, ring_.Capacity());
    failure_ = inflation.status;
    return inflation ? RingResult::Inflated : RingResult::Failed;
}

} // namespace orvane
