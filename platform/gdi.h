// The device-context layer under drawing: the handle types, the two constants and the eight
// device-context operations that drawing calls. Two implementations stand behind it: the software
// device of the native build and the binding of the system's gdi32 in the Windows build. Each
// operation maps one call for one call onto the gdi32 function of the same name.
//
// Handles are opaque values, never dereferenced by the callers; the Windows build converts them
// by value to and from its real handles. The null handle is the value 0 of each type.
#pragma once

#include <cstdint>

#include "../base/export.h"
#include "../base/records.h"

namespace orvane::gdi {

/// A device context: a surface to draw on, or a memory context holding a selected bitmap.
enum class HDC : std::uintptr_t {};
/// A device-dependent bitmap, in the pixel format of the context it was made compatible with.
enum class HBITMAP : std::uintptr_t {};
/// Any object that can be selected into a device context (here: a bitmap).
enum class HGDIOBJ : std::uintptr_t {};

/// The object handle of a bitmap.
constexpr HGDIOBJ ToObject(HBITMAP bitmap) noexcept {
    return static_cast<HGDIOBJ>(static_cast<std::uintptr_t>(bitmap));
}

/// True for any handle other than the null one.
template <typename Handle>
constexpr bool IsHandle(Handle h) noexcept {
    return static_cast<std::uintptr_t>(h) != 0;
}

// The platform's own headers define these two as macros of the same values; where one of them
// was included first, its definition stands and the names below are not declared again. A file
// that includes both writes the two names unqualified.
#ifndef SRCCOPY
/// Raster operation of BitBlt: copy the source rectangle to the destination.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
#endif
#ifndef DIB_RGB_COLORS
/// Colour use of a device-independent bitmap: its colour table holds literal RGBQUAD colours.
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;
#endif

/// The colour-information block handed over with a device-independent bitmap: the 40-byte
/// header, followed in the same block, for 1, 4 and 8 bits per pixel, by the colour table of
/// biClrUsed RGBQUAD entries (2 to the power biBitCount entries when biClrUsed is 0). The caller
/// guarantees that the block holds that many entries; for 24 and 32 bits nothing follows the
/// header. A block built as bytes is passed as `ColorInfo(bytes.data())`.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(BITMAPINFO) == 40, "the colour table follows the 40-byte header directly");

/// A block of bytes seen as a colour-information block (the bytes are never read as a struct).
inline const BITMAPINFO* ColorInfo(const std::uint8_t* block) noexcept {
    return reinterpret_cast<const BITMAPINFO*>(block);
}

/// A new memory device context compatible with `hdc` (with the null handle: with the display).
/// It starts with a default 1 x 1 bitmap selected. Null handle on failure.
ORVANE_API HDC CreateCompatibleDC(HDC hdc);

/// A new bitmap of cx x cy pixels in the pixel format of `hdc`, every pixel black. Null handle
/// on failure (a refused context, a size of 0 or less, no memory).
ORVANE_API HBITMAP CreateCompatibleBitmap(HDC hdc, std::int32_t cx, std::int32_t cy);

/// Selects the bitmap `h` into the memory context `hdc` and returns the bitmap selected there
/// before. Null handle on failure (a refused handle, a bitmap selected into another context).
ORVANE_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);

/// Copies the cx x cy rectangle of `hdcSrc` at (x1, y1) to `hdc` at (x, y) with the raster
/// operation `rop` (SRCCOPY). Pixels outside either surface are clipped; a destination pixel whose
/// source lies outside the source surface keeps its value. False when refused.
ORVANE_API bool BitBlt(HDC hdc, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                       HDC hdcSrc, std::int32_t x1, std::int32_t y1, std::uint32_t rop);

/// Copies `cLines` scan lines, from scan line `start`, of the bitmap `hbm` into `bits` in the
/// device-independent format that `lpbmi` describes (BI_RGB; positive biHeight: bottom-up). The
/// bitmap may be the one selected into `hdc`. Returns the number of scan lines copied, 0 on
/// failure. The block `lpbmi` may be written.
ORVANE_API std::int32_t GetDIBits(HDC hdc, HBITMAP hbm, std::uint32_t start, std::uint32_t cLines,
                                  void* bits, BITMAPINFO* lpbmi, std::uint32_t usage);

/// Paints the w x h rectangle at (xSrc, ySrc) of a device-independent bitmap on `hdc` with its
/// top-left corner at (xDest, yDest). `bits` holds the `cLines` scan lines from `startScan` on,
/// each padded to a multiple of 4 bytes; `lpbmi` describes them. Returns the number of scan
/// lines painted, 0 on failure.
ORVANE_API std::int32_t SetDIBitsToDevice(HDC hdc, std::int32_t xDest, std::int32_t yDest,
                                          std::uint32_t w, std::uint32_t h, std::int32_t xSrc,
                                          std::int32_t ySrc, std::uint32_t startScan,
                                          std::uint32_t cLines, const void* bits,
                                          const BITMAPINFO* lpbmi, std::uint32_t usage);

/// Frees the object `ho`. False when refused (a refused handle, a bitmap still selected).
ORVANE_API bool DeleteObject(HGDIOBJ ho);

/// Frees the memory context `hdc`; the bitmap selected into it is not freed. False when refused.
ORVANE_API bool DeleteDC(HDC hdc);

} // namespace orvane::gdi
