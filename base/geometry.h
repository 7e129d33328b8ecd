// Row geometry derived from an image header, in the signed 32-bit arithmetic of the format:
// products wrap modulo 2^32 and divisions truncate toward zero. These never fail. Beside them,
// the checked 64-bit forms of the two row sizes, from which every buffer is sized: the one size
// rule of the component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/records.h"

namespace orvane {

/// Channels of a colour type (1, 3, 1, 2, 4 for 0, 2, 3, 4, 6), or 0 for any other value.
std::int32_t Channels(std::uint8_t ColorType);

/// True when PNG allows the bit depth for the colour type: 1, 2, 4, 8, 16 for grey; 1, 2, 4, 8
/// for palette; 8 and 16 for RGB, grey with alpha and RGB with alpha; nothing for other types.
bool IsAllowedBitDepth(std::uint8_t ColorType, std::uint8_t BitDepth);

/// Bits of one pixel: channels x BitDepth (0 for a colour type outside the table).
std::int32_t BitsPerPixel(const PNGHEADER& h);

/// Bytes of one filtered scanline, its filter-type byte included: (Width x bpp + 7) \ 8 + 1.
std::int32_t ScanlineLength(const PNGHEADER& h);

/// Byte distance to the same byte of the previous pixel: bpp \ 8, at least 1.
std::int32_t FilterUnit(const PNGHEADER& h);

/// Bytes of one bitmap row of `width` pixels at `bitCount` bits: ((b x w + 31) \ 32) x 4.
std::int32_t RowStride(std::int32_t width, std::int16_t bitCount);

/// The largest buffer, and the largest row, sized from the geometry: 2^31 - 1 bytes, the signed
/// 32-bit range the geometry is exact in.
inline constexpr std::uint64_t kMaxBufferBytes = 0x7FFFFFFF;

/// RowStride in checked 64-bit arithmetic, for a buffer of `rows` such rows: the stride
/// ((b x w + 31) \ 32) x 4 computed without wrapping, or nothing when the width, bit count or
/// row count is negative, b x w + 31 exceeds kMaxBufferBytes, or so does stride x rows. Where it
/// gives a value, RowStride gives the same one, and stride x rows is a valid buffer size.
std::optional<std::size_t> CheckedRowStride(std::int64_t width, std::int64_t bitCount,
                                            std::int64_t rows = 1);

/// ScanlineLength in checked 64-bit arithmetic, for a buffer of `rows` scanlines, on the same
/// terms: (Width x bpp + 7) \ 8 + 1, or nothing when Width or `rows` is negative, Width x bpp + 7
/// exceeds kMaxBufferBytes, or so does length x rows.
std::optional<std::size_t> CheckedScanlineLength(const PNGHEADER& h, std::int64_t rows = 1);

} // namespace orvane
