// Drawing scenes for tests: synthetic bitmaps, backgrounds, and the expected surface of a blend
// computed here from the blend formula, independently of the drawing code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/records.h"
#include "platform/soft_device.h"

namespace orvane::test {

/// One source pixel, straight (not premultiplied) alpha.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

/// A bitmap header as decoding fills it: 40 bytes, one plane, BI_RGB, positive height.
BITMAPINFOHEADER DibHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                           std::uint32_t colorsUsed = 0);

/// A 32-bit bottom-up bitmap whose pixel at (x, y), counted from the top-left, is pixel(x, y).
PNGBITMAP Bitmap32(std::int32_t width, std::int32_t height,
                   const std::function<Rgba(std::int32_t x, std::int32_t y)>& pixel);

/// One channel of the blend, straight from the formula ((255 - A) x d + A x s + 255) \ 256.
std::uint8_t FormulaBlend(std::uint8_t device, std::uint8_t source, std::uint8_t alpha);

/// `background` with an image of width x height pixels blended over it at (x, y), clipped to the
/// surface; pixel(ix, iy) gives the image's pixels counted from its top-left.
soft::SurfacePixels ExpectedBlend(const soft::SurfacePixels& background, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height,
                                  const std::function<Rgba(std::int32_t, std::int32_t)>& pixel);

/// Pixel (x, y), counted from the top-left, of a bitmap as drawing sees it: its palette colour
/// (black beyond the palette) or its own colour, and its alpha (255 below 32 bits).
Rgba PixelOf(const PNGBITMAP& bitmap, std::int32_t x, std::int32_t y);

/// A 24-bit BMP file as written by the software device, read back independently.
struct BmpFile {
    bool valid = false; ///< "BM", a 40-byte info header, 24 bits, and the size it announces
    std::int32_t offset = 0;
    soft::SurfacePixels pixels; ///< top row first
};
BmpFile ReadBmpFile(const std::filesystem::path& path);

/// The pixels `hdc` draws on; a failure of the running test when the handle is refused.
soft::SurfacePixels ReadPixels(gdi::HDC hdc);

/// The grey-and-white checkerboard of 8-pixel squares used as a background.
bool FillTestChecker(gdi::HDC hdc);

/// A human-readable list of the first differing pixels of two surfaces, empty when they match.
std::string DescribeDifferences(const soft::SurfacePixels& actual,
                                const soft::SurfacePixels& expected, std::size_t limit = 5);

} // namespace orvane::test
