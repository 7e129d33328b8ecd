// A reference for the bitmap the component should hold after loading a PNG file, computed from
// libpng's decode of the same bytes plus the bitmap layout rules, never from the component's own
// decoding helpers. Test-only.
//
// The layout is that of support/libpng_bitmap.h; CRCs are ignored, as the component ignores
// them. Files that libpng rejects are "not decodable", and so are interlaced files unless the
// options ask for them.
#pragma once

#include <filesystem>
#include <string>

#include "base/records.h"

namespace orvane::test {

struct ReferenceImage {
    bool decodable = false; ///< false for interlaced files and files libpng rejects
    std::string reason;     ///< why not, when not decodable (libpng's message or "interlaced")
    PNGBITMAP bitmap;       ///< the expected bitmap when decodable; the empty bitmap otherwise
};

/// What to ask of libpng beyond the fixed layout: the layouts of the component's load options.
struct ReferenceOptions {
    bool interlaced = false; ///< decode interlaced files
    bool colorKey = false;   ///< tRNS to alpha for grey and RGB images
};

/// Decodes the PNG bytes with libpng and lays out the expected bitmap.
ReferenceImage ReferenceDecode(const Bytes& png, const ReferenceOptions& options = {});

/// The same for the file at `path` (not decodable when it cannot be read).
ReferenceImage ReferenceDecode(const std::filesystem::path& path,
                               const ReferenceOptions& options = {});

/// An empty string when the two bitmaps are equal field for field and byte for byte; otherwise a
/// short description of the first difference (header field, palette entry, or row and byte).
/// The bits of a packed row's last pixel byte beyond the width are left out of the comparison.
std::string BitmapDifference(const PNGBITMAP& expected, const PNGBITMAP& actual);

} // namespace orvane::test
