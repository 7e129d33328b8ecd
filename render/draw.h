// Drawing a decoded bitmap on a device context: painted directly, or blended by its alpha
// against what the device shows under it. Each step is a plain function, testable on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernel_set.h"
#include "base/records.h"
#include "platform/gdi.h"
#include "render/device.h"

namespace orvane {

/// The colour-information block of the plain path: the 40 header bytes as stored, then every
/// Palette entry in order. When the header makes the device read more entries than Palette holds
/// (an empty Palette with biClrUsed 0 means 2 to the power biBitCount of them), the block is
/// padded with black entries up to that count, so the device never reads past it.
Bytes ColorInfoBlock(const PNGBITMAP& bitmap);

/// The header of the blended path: the bitmap's header with biBitCount 24.
BITMAPINFOHEADER WorkingHeader(const BITMAPINFOHEADER& header);

/// Blends the width x height source pixels of `bits` (4 bytes each, blue, green, red, alpha, one
/// unbroken run) in place over `pixels`, with the blend kernel of `set`: `pixels` holds the
/// captured 24-bit rows of `stride` bytes on entry and the blended rows on return, each row's pad
/// bytes set to 0. Each channel becomes the source at alpha 255, the device at alpha 0, otherwise
/// ((255 - alpha) x device + alpha x source + 255) \ 256. Every set gives the same bytes.
void BlendInPlace(KernelSet set, const std::uint8_t* bits, std::int32_t width, std::int32_t height,
                  std::size_t stride, std::uint8_t* pixels);

/// Paints a bitmap of 1, 4, 8 or 24 bits with one SetDIBitsToDevice call. The empty bitmap, and
/// any whose Bits are shorter than its header needs, paints nothing and calls no operation.
void DrawPlain(Device& device, gdi::HDC hDC, std::int32_t X, std::int32_t Y,
               const PNGBITMAP& bitmap);
void DrawPlain(gdi::HDC hDC, std::int32_t X, std::int32_t Y, const PNGBITMAP& bitmap);

/// Blends a 32-bit bitmap against a capture of what hDC shows under it, then paints the result.
/// Throws std::bad_alloc, before any device object exists, when its two buffers cannot be had.
/// A bitmap whose Bits are shorter than its header needs paints nothing.
void DrawBlended(Device& device, gdi::HDC hDC, std::int32_t X, std::int32_t Y,
                 const PNGBITMAP& bitmap);
void DrawBlended(gdi::HDC hDC, std::int32_t X, std::int32_t Y, const PNGBITMAP& bitmap);

} // namespace orvane
