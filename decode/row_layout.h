// Re-laying the pixel buffer between the steps of bitmap construction: sample widths, byte order
// within a pixel, row alignment and row order. Each takes the buffer by reference and rewrites it
// in place or replaces it with a new one; none reads outside it.
#pragma once

#include <cstdint>

#include "image/records.h"

namespace orvane {

/// Re-lays Height rows of ScanlineLength(header) - 1 bytes at RowStride(Width, bitCount) bytes,
/// each row's bytes first and zeros after them. Leaves the buffer as it is when the bit count is
/// 32 or the two lengths are equal. A source row that the buffer does not hold reads as zeros.
/// Throws std::bad_alloc when memory runs out or the new buffer would exceed 2^31 - 1 bytes (as do
/// Expand2Bit and ExpandGrayAlpha).
void AlignRows(const PNGHEADER& header, std::int16_t bitCount, Bytes& buffer);

/// Reverses the order of the rows of `stride` bytes (buffer length \ stride rows); the buffer
/// keeps its length. Leaves it as it is when the stride is not positive.
void FlipRows(Bytes& buffer, std::int32_t stride);

/// Keeps the first byte of every byte pair (the high byte of each big-endian 16-bit sample).
void ReduceTo8Bit(Bytes& buffer);

/// Widens `height` rows of 2-bit samples (rows of scanlineLength - 1 bytes, the filter byte
/// excluded from that count) to one byte (0 to 3) per pixel, rows at RowStride(width, 8).
/// Samples the buffer does not hold read as 0.
void Expand2Bit(std::int32_t width, std::int32_t height, Bytes& buffer,
                std::int32_t scanlineLength);

/// Turns every grey, alpha byte pair into grey, grey, grey, alpha; the buffer doubles in length.
void ExpandGrayAlpha(Bytes& buffer);

/// Exchanges bytes 0 and 2 of every whole 3-byte group: red, green, blue to blue, green, red.
void SwapRGB(Bytes& buffer);

/// Exchanges bytes 0 and 2 of every whole 4-byte group: RGBA to BGRA.
void SwapRGBA(Bytes& buffer);

} // namespace orvane
