/*
 * Parses the texts of a canvas size, a position and a background, giving no value for text that
 * does not match as a whole. Numbers go through WholeNumber, which leaves no trailing characters
 * unread. CanvasProblem and ParseCanvas share ParseSizes and CanvasLimitProblem, so they accept
 * the same texts: one can validate an option and the other be dereferenced later.
 */
#include "tools/draw_options.h"

#include <cctype>
#include <charconv>

#include "platform/soft_device.h"

namespace orvane::tool {

namespace {

// The whole text as one integer of type T in the given base.
template <typename T>
std::optional<T> WholeNumber(const std::string& text, int base = 10) {
    T value{};
    const char* end = text.data() + text.size();
    if (text.empty() || text[0] == '+') {
        return std::nullopt;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // An overflow sets ec, while "12a" stops at the a with ptr short of end; both give nothing.
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// "WxH" with both sizes 1 or more, whatever the limit.
std::optional<CanvasSize> ParseSizes(const std::string& text) {
    // Splits at the first x: "64x32" gives 64 and 32, while "4x5x6" leaves "5x6", which
    // WholeNumber refuses.
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return std::nullopt;
    }
    const auto width = WholeNumber<std::int32_t>(text.substr(0, x));
    const auto height = WholeNumber<std::int32_t>(text.substr(x + 1));
    if (!width || !height || *width < 1 || *height < 1) {
        return std::nullopt;
    }
    return CanvasSize{*width, *height};
}

} // namespace

std::string CanvasLimitProblem(const CanvasSize& size) {
    // Widened before multiplying: 65536x65536 is 4294967296, too large for 32 bits.
    const std::int64_t pixels = std::int64_t{size.width} * size.height;
    if (pixels <= soft::MaxSurfacePixels()) {
        return "";
    }
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " is " +
           std::to_string(pixels) + " pixels, more than the " +
           std::to_string(soft::MaxSurfacePixels()) + " a canvas may have";
}

std::string CanvasProblem(const std::string& text) {
    const std::optional<CanvasSize> size = ParseSizes(text);
    if (!size) {
        return "expected WxH (two whole numbers of 1 or more), got \"" + text + "\"";
    }
    return CanvasLimitProblem(*size);
}

std::optional<CanvasSize> ParseCanvas(const std::string& text) {
    const std::optional<CanvasSize> size = ParseSizes(text);
    if (!size || !CanvasLimitProblem(*size).empty()) {
        return std::nullopt;
    }
    return size;
}

std::optional<Position> ParsePosition(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const auto x = WholeNumber<std::int32_t>(text.substr(0, comma));
    // A second comma stays in this part and fails there, so "1,2,3" is refused.
    const auto y = WholeNumber<std::int32_t>(text.substr(comma + 1));
    if (!x || !y) {
        return std::nullopt;
    }
    return Position{*x, *y};
}

std::optional<Background> ParseBackground(const std::string& text) {
    if (text == "checker") {
        // The default Background is the checkerboard.
        return Background{};
    }
    // WholeNumber would also take shorter text such as "FFF", so the length is fixed first.
    if (text.size() != 6) {
        return std::nullopt;
    }
    for (const char c : text) {
        // The cast matters: isxdigit is undefined for the negative values a plain char can hold.
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
    }
    const auto rgb = WholeNumber<std::uint32_t>(text, 16);
    if (!rgb) {
        return std::nullopt;
    }
    return Background{false, *rgb};
}

} // namespace orvane::tool
