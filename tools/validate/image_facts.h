// What the field checks of the ancillary chunks need to know about the image: its header and
// its palette, as far as the file has shown them.
#pragma once

#include <cstdint>
#include <optional>

namespace orvane::tool::validate {

struct ImageFacts {
    bool hasHeader = false; ///< a valid IHDR was seen; the fields below hold its values
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;
    std::uint8_t interlace = 0;
    std::optional<std::uint32_t> paletteEntries; ///< set once a PLTE was seen
};

/// The header's fields when its 13 bytes are a valid IHDR (sizes 1 to 2^31 - 1, the bit depth
/// allowed for the colour type, methods 0 and interlace 0 or 1); nothing otherwise.
std::optional<ImageFacts> FactsOfHeader(const std::uint8_t* data, std::uint32_t length);

/// 1, 3, 1, 2, 4 for colour types 0, 2, 3, 4, 6.
std::uint32_t ChannelsOf(std::uint8_t colorType);

/// "grayscale", "RGB", "palette", "grayscale+alpha", "RGB+alpha", or "colour type N".
const char* ColourTypeName(std::uint8_t colorType);

} // namespace orvane::tool::validate
