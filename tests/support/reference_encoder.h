// PNG files written by libpng for the tests: images of any format, interlaced or not, with a
// palette and a tRNS chunk where asked, and libpng choosing every row's filter type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/records.h"

namespace orvane::test {

struct EncoderInput {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bitDepth = 8;
    std::uint8_t colorType = 0;
    bool interlaced = false;
    /// Top row first, each row its samples packed as in the file (16-bit samples big-endian).
    std::vector<Bytes> rows;
    /// Red, green, blue of each entry; palette images only.
    std::vector<std::array<std::uint8_t, 3>> palette;
    /// The colour key of a grey (first value) or RGB (red, green, blue) image.
    std::optional<std::array<std::uint16_t, 3>> key;
};

/// The file libpng writes for `input`; an empty result with the reason in `error` when libpng
/// refuses it.
Bytes ReferenceEncode(const EncoderInput& input, std::string* error = nullptr);

/// The raw rows of an image whose every sample is drawn from a fixed pseudo-random sequence
/// seeded with `seed`, the bits after the last pixel of a row 0.
std::vector<Bytes> PseudoRandomRows(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bitsPerPixel, std::uint32_t seed);

} // namespace orvane::test
