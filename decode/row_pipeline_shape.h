// Which road streams the inflated rows into the bitmap (decode/row_pipeline.h,
// decode/fused_rows.h), and through how much memory.
#pragma once

#include <cstddef>

namespace orvane {

/// How the rows of a non-interlaced image stream into the bitmap. With threads, images whose
/// scanlines take at least `from` bytes go through the worker's ring of about `ringBytes` (at least
/// two scanlines), the inflater filling up to `batchBytes` at a time before the worker hears of
/// them. Every other image goes, when `fused`, through the caller's own ring of about
/// `fusedRingBytes`, its rows finished after each window of up to `fusedBatchBytes`; without
/// `fused` it is inflated whole first, then unfiltered, then converted.
struct RowPipelineShape {
    std::size_t from = std::size_t{2} << 20;
    std::size_t ringBytes = std::size_t{4} << 20;
    std::size_t batchBytes = std::size_t{64} << 10;
    bool fused = true;
    std::size_t fusedRingBytes = std::size_t{256} << 10;
    std::size_t fusedBatchBytes = std::size_t{64} << 10;
};

} // namespace orvane
