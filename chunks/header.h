// The IHDR chunk: parsing it into a header, validating it, and the empty bitmap that stands in
// for images that are not decoded.
#pragma once

#include "image/records.h"

namespace orvane {

/// A header of all zeros with the first 13 data bytes copied in one for one, in field order;
/// Width and Height still hold the file's big-endian byte order. Called only for ChkLength 13.
PNGHEADER ParseHeader(const PNGCHUNK& chunk);

/// Turns Width and Height into native order (in `header`, whatever the result), then answers
/// whether both are at least 1, the bit depth is allowed for the colour type, compression and
/// filter are 0 and the interlace method is 0 or 1.
bool IsValidHeader(PNGHEADER& header);

/// The empty bitmap: every header field 0, no palette entries, no pixel bytes.
PNGBITMAP ClearBitmap();

} // namespace orvane
