// The row work after a whole buffer of scanlines has been inflated, in two overlapping steps:
// the caller's thread unfilters the rows in order, batch by batch, while one worker converts each
// unfiltered batch into the bitmap. The bytes are exactly those of unfiltering the whole buffer and
// then converting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/records.h"
#include "decode/row_work.h"

namespace orvane {

/// Unfilters the work.height scanlines of work.length bytes at `scanlines` in place, on the
/// caller's thread, in batches of about `batchBytes` (at least one row), and converts them into
/// `bits`, the bitmap of `work` (allocated, unwritten), each batch on a worker thread once it is
/// unfiltered (on the caller's thread after the last, where no thread can be started).
/// `unfiltered` is called on the caller's thread once every row is unfiltered, the worker possibly
/// still converting; should it throw, the worker is waited for first.
void UnfilterAndConvertOverlapped(const RowWork& work, std::uint8_t* scanlines, BitmapBytes& bits,
                                  std::size_t batchBytes, const std::function<void()>& unfiltered);

} // namespace orvane
