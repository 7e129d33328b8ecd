// What a native host needs of the software device: a device context over a new surface of
// 32-bit pixels, filling it, reading its pixels back, saving it as a BMP file, and releasing it.
// The context is an ordinary gdi::HDC, to hand to cPNG::DrawToDC and to the gdi operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../base/export.h"
#include "gdi.h"

namespace orvane::soft {

/// One pixel as 0x00RRGGBB (blue in the lowest byte, the fourth byte 0).
using Pixel = std::uint32_t;

constexpr Pixel MakePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept {
    return Pixel{blue} | Pixel{green} << 8 | Pixel{red} << 16;
}
constexpr std::uint8_t Blue(Pixel p) noexcept {
    return static_cast<std::uint8_t>(p);
}
constexpr std::uint8_t Green(Pixel p) noexcept {
    return static_cast<std::uint8_t>(p >> 8);
}
constexpr std::uint8_t Red(Pixel p) noexcept {
    return static_cast<std::uint8_t>(p >> 16);
}

/// The pixels of a surface, top row first.
struct SurfacePixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Pixel> pixels;

    Pixel At(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

/// The largest surface made, in pixels.
ORVANE_API std::int64_t MaxSurfacePixels() noexcept;

/// A device context over a new black surface of width x height pixels. The null handle when
/// either size is 0 or less, the surface would exceed MaxSurfacePixels(), or memory lacks.
ORVANE_API gdi::HDC CreateSurfaceDC(std::int32_t width, std::int32_t height);

/// Frees a context made by CreateSurfaceDC with its surface. False for any other handle (memory
/// contexts are freed with gdi::DeleteDC).
ORVANE_API bool ReleaseSurfaceDC(gdi::HDC hdc);

/// Paints the rectangle of width x height pixels at (x, y) with one colour, clipped to the
/// surface of `hdc`. False when the handle is refused or names no surface that may be drawn on.
ORVANE_API bool FillRect(gdi::HDC hdc, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, Pixel color);

/// Paints the whole surface of `hdc` with one colour.
ORVANE_API bool Fill(gdi::HDC hdc, Pixel color);

/// Paints the whole surface of `hdc` with a checkerboard of `square`-pixel squares, `first` in
/// the top-left square.
ORVANE_API bool FillChecker(gdi::HDC hdc, std::int32_t square, Pixel first, Pixel second);

/// The pixels `hdc` draws on (its surface, or the bitmap selected into a memory context).
/// False, leaving `out` as it was, when the handle is refused.
ORVANE_API bool ReadSurface(gdi::HDC hdc, SurfacePixels& out);

/// Writes the surface of `hdc` as an uncompressed 24-bit BMP file (bottom-up rows) to `path`:
/// a regular file (or a symbolic link to one, followed) is replaced whole or not at all, through
/// a temporary file in its folder renamed into place, keeping its permission bits; a device, a
/// FIFO or a terminal is written directly; "-" is standard output. False when the handle is
/// refused or the output cannot be written; no temporary file and no partial regular file is
/// then left behind.
ORVANE_API bool SaveBmp(gdi::HDC hdc, const std::string& path);

/// The same, saying in `failure` why the output could not be written (empty when it was).
ORVANE_API bool SaveBmp(gdi::HDC hdc, const std::string& path, std::string& failure);

/// Device contexts and bitmaps alive in the process (the default bitmap of memory contexts not
/// counted), for tests that check that nothing was left behind.
ORVANE_API std::size_t LiveObjects();

/// A surface context owned by a scope: made on construction, released on destruction.
class SurfaceDC {
public:
    SurfaceDC(std::int32_t width, std::int32_t height) : hdc_(CreateSurfaceDC(width, height)) {}
    ~SurfaceDC() {
        if (gdi::IsHandle(hdc_)) {
            ReleaseSurfaceDC(hdc_);
        }
    }
    SurfaceDC(const SurfaceDC&) = delete;
    SurfaceDC& operator=(const SurfaceDC&) = delete;

    /// False when the surface could not be made.
    explicit operator bool() const noexcept { return gdi::IsHandle(hdc_); }
    gdi::HDC hdc() const noexcept { return hdc_; }

private:
    gdi::HDC hdc_;
};

} // namespace orvane::soft
