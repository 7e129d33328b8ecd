// A bitmap copied out as plain pixel rows: top row first, in a caller's buffer at the caller's
// row distance, without colour table or padding of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/kernel_set.h"
#include "base/records.h"

namespace orvane {

/// Writes the rows of `bitmap` into `rows` as `format`, the top row at rows[0] and each next one
/// `stride` bytes further, with the kernels of `set`; bytes between the rows stay as they were.
/// A colour-table index beyond the table gives opaque black. Returns false and writes nothing
/// when the bitmap is empty or malformed (a bit count other than 1, 4, 8, 24 or 32, fewer bits
/// than its rows need), `stride` is below its width x PixelBytes(format), or `rows` is shorter
/// than stride x (height - 1) + width x PixelBytes(format).
bool CopyPixelRows(const PNGBITMAP& bitmap, PixelFormat format, std::span<std::uint8_t> rows,
                   std::size_t stride, KernelSet set);

} // namespace orvane
