/*
 * Turns the raw bytes of an IHDR into the facts the chunk readers judge lengths and ranges by, and
 * answers questions about a colour type. A header is accepted whole or not at all, so a reader
 * that sees hasHeader set can rely on its fields.
 */
#include "tools/validate/image_facts.h"

#include "base/geometry.h"
#include "tools/validate/bytes_view.h"

namespace orvane::tool::validate {

std::optional<ImageFacts> FactsOfHeader(const std::uint8_t* data, std::uint32_t length) {
    // Comes first because the reads below go up to data[12].
    if (length != 13) {
        return std::nullopt;
    }
    ImageFacts facts;
    facts.width = BigEndian32(data);
    facts.height = BigEndian32(data + 4);
    facts.bitDepth = data[8];
    facts.colorType = data[9];
    facts.interlace = data[12];
    constexpr std::uint32_t kMaxSize = 0x7FFFFFFF;
    // The bytes at 10 and 11 are the compression and filter methods, which are checked but not
    // kept.
    if (facts.width == 0 || facts.height == 0 || facts.width > kMaxSize ||
        facts.height > kMaxSize || !IsAllowedBitDepth(facts.colorType, facts.bitDepth) ||
        data[10] != 0 || data[11] != 0 || facts.interlace > 1) {
        return std::nullopt;
    }
    facts.hasHeader = true;
    return facts;
}

std::uint32_t ChannelsOf(std::uint8_t colorType) {
    return static_cast<std::uint32_t>(Channels(colorType));
}

const char* ColourTypeName(std::uint8_t colorType) {
    switch (colorType) {
    case 0:
        return "grayscale";
    case 2:
        return "RGB";
    case 3:
        return "palette";
    case 4:
        return "grayscale+alpha";
    case 6:
        return "RGB+alpha";
    }
    return "unknown colour type";
}

} // namespace orvane::tool::validate
