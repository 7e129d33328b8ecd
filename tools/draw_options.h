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

/// Why `text` is not a canvas size ParseCanvas accepts, as a phrase that names the limit when
/// the size is over it; empty when it is one.
std::string CanvasProblem(const std::string& text);

/// Why a canvas of `size` cannot be had on the software device ("96000x96000 is 9216000000
/// pixels, more than the 268435456 a canvas may have"); empty when it can.
std::string CanvasLimitProblem(const CanvasSize& size);

/// "X,Y", each a signed 32-bit integer (negative allowed); nothing otherwise.
std::optional<Position> ParsePosition(const std::string& text);

/// "RRGGBB" (six hexadecimal digits) or "checker"; nothing otherwise.
std::optional<Background> ParseBackground(const std::string& text);

} // namespace orvane::tool
