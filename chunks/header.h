// The IHDR chunk: parsing it into a header, validating it, and the empty bitmap that stands in
// for images that are not decoded.
#pragma once

#include "base/chunk_view.h"
#include "base/records.h"

namespace orvane {

/// A header of all zeros with the first 13 data bytes copied in one for one, in field order;
/// Width and Height still hold the file's big-endian byte order. Called only for ChkLength 13.
PNGHEADER ParseHeader(const ChunkView& chunk);

/// The first test of IsValidHeader that a header fails.
enum class HeaderFault {
    None,
    Size,        ///< Width or Height below 1
    BitDepth,    ///< a bit depth the colour type does not allow (or an unknown colour type)
    Compression, ///< a compression method other than 0
    Filter,      ///< a filter method other than 0
    Interlace,   ///< an interlace method other than 0 and 1
};

/// Turns Width and Height into native order (in `header`, whatever the result), then answers
/// which test fails first: both sizes at least 1, the bit depth allowed for the colour type,
/// compression and filter 0, the interlace method 0 or 1. None when all pass.
HeaderFault FindHeaderFault(PNGHEADER& header);

/// FindHeaderFault(header) == HeaderFault::None.
bool IsValidHeader(PNGHEADER& header);

/// The empty bitmap: every header field 0, no palette entries, no pixel bytes.
PNGBITMAP ClearBitmap();

} // namespace orvane
