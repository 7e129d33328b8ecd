// libpng's decode of a PNG file as plain pixel rows, top row first and packed, in each
// PixelFormat: the reference for cPNG::CopyPixels. The conversions follow the component's
// bitmap: palette images with a non-empty tRNS have alpha, grey and RGB images never do (their
// tRNS is ignored), 16-bit samples keep their high byte, and the grey of a colour image is
// libpng's own conversion with its default weights (gAMA, cHRM, sRGB and iCCP are ignored, so
// that neither gamma nor the file's chromaticities change them). libpng weighs 16-bit samples
// whole, before cutting them to 8 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/records.h"

namespace orvane::test {

struct LibpngPixelRows {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::vector<std::uint8_t> rows; ///< height rows of width x PixelBytes(format) bytes
};

/// Decodes `png` (interlaced files too, CRCs ignored) into `out`; false with libpng's message
/// in `error` when libpng refuses it.
bool LibpngPixels(const Bytes& png, PixelFormat format, LibpngPixelRows& out, std::string& error);

} // namespace orvane::test
