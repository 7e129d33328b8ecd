// The values of the draw subcommand's options, parsed from their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::tool {

struct CanvasSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// The background of a canvas: one colour (0xRRGGBB), or the checkerboard.
struct Background {
    bool checker = true;
    std::uint32_t rgb = 0;
};

/// "WxH" with both sizes 1 or more and at most the largest surface; nothing otherwise.
std::optional<CanvasSize> ParseCanvas(const std::string& text);

/// "X,Y", each a signed 32-bit integer (negative allowed); nothing otherwise.
std::optional<Position> ParsePosition(const std::string& text);

/// "RRGGBB" (six hexadecimal digits) or "checker"; nothing otherwise.
std::optional<Background> ParseBackground(const std::string& text);

} // namespace orvane::tool
