// The formats convert writes: BMP (the bitmap as held), and the Netpbm formats PAM, PPM and PGM
// (its pixels top row first, red-green-blue order, alpha behind the colour in PAM).
#pragma once

#include <optional>
#include <string>

#include "base/records.h"

namespace orvane::tool {

enum class ImageFormat { Bmp, Pam, Ppm, Pgm };

/// The format named "bmp", "pam", "ppm" or "pgm" (any case); nothing for any other name.
std::optional<ImageFormat> FormatNamed(const std::string& name);

/// The format an output is written in: `chosen` when given, else the one its extension names;
/// BMP for a name without an extension ("-", "/dev/stdout", "out"). Nothing, with the reason in
/// `problem`, for an extension of any other format ("out.png").
std::optional<ImageFormat> FormatOfOutput(const std::string& output,
                                          std::optional<ImageFormat> chosen, std::string& problem);

/// The whole Netpbm file of `bitmap` (a Netpbm format); nothing, with the reason in `problem`,
/// when the format cannot hold the image without loss (colour in PGM, alpha in PPM or PGM).
/// Throws std::bad_alloc when the file's bytes cannot be had.
std::optional<Bytes> NetpbmFile(const PNGBITMAP& bitmap, ImageFormat format, std::string& problem);

} // namespace orvane::tool
