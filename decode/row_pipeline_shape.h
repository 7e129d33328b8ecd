// When inflation is overlapped with the row work (decode/row_pipeline.h), and through how much
// memory.
#pragma once

#include <cstddef>

namespace orvane {

/// When and how the pipeline runs: for images whose scanlines take at least `from` bytes, through
/// a ring of about `ringBytes` (at least two scanlines), the inflater filling up to `batchBytes`
/// at a time before the worker hears of them.
struct RowPipelineShape {
    std::size_t from = std::size_t{2} << 20;
    std::size_t ringBytes = std::size_t{4} << 20;
    std::size_t batchBytes = std::size_t{64} << 10;
};

} // namespace orvane
