// The step-by-step operations of decoding, one step each: the four filters and the walk over
// the scanlines, then the colour and layout steps between the raw rows and the bitmap (sample
// widths, byte order within a pixel, palette expansion with transparency, row alignment, row
// order). These are the plain definitions, written for clarity and compiled into the tests only:
// decoding itself runs the one-pass code (decode/filter_rows.h, decode/bitmap_rows.h), and the
// tests hold it to these, byte for byte. They share the decoding pieces that define a rule (the
// Paeth predictor, the palette table, the row geometry). Each takes its buffer by reference and
// rewrites it in place or replaces it with a new one; none reads outside it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/records.h"
#include "decode/palette.h"

namespace orvane {

/// Reconstructs the rows of `data`, which must hold exactly Height scanlines of
/// ScanlineLength(header) bytes, each a filter-type byte and the filtered row. Returns
/// Height x (ScanlineLength - 1) bytes: the rows in order, tightly packed. Filter types 5 to 255
/// leave their row as stored. Returns an empty buffer when `data` is not Height scanlines long
/// (or Height is not positive). Throws std::bad_alloc when memory runs out.
Bytes Unfilter(const PNGHEADER& header, const Bytes& data);

/// Unfilter over `rows` scanlines of `length` bytes (at least 1) with filter unit `unit`, for
/// any geometry, also one no image format has; `data` must hold rows x length bytes.
Bytes UnfilterScanlines(const Bytes& data, std::size_t rows, std::size_t length, std::int32_t unit);

// The four reconstructions, each in place over one row in increasing index, every result taken
// modulo 256. `unit` is the byte distance to the previous pixel (FilterUnit, at least 1; a value
// below 1 counts as 1). `prior` is the reconstructed previous row, all zero for the first row;
// bytes it does not have count as 0.

/// Sub: row[x] += row[x - unit].
void FilterSub(Bytes& row, std::int32_t unit);

/// Up: row[x] += prior[x].
void FilterUp(Bytes& row, const Bytes& prior);

/// Average: row[x] += (row[x - unit] + prior[x]) \ 2, the sum formed at full width.
void FilterAverage(Bytes& row, const Bytes& prior, std::int32_t unit);

/// Paeth: row[x] += PaethPredictor(row[x - unit], prior[x], prior[x - unit]).
void FilterPaeth(Bytes& row, const Bytes& prior, std::int32_t unit);

/// The Paeth prediction for left a, up b and upper-left c, delivered into `predicted`: of a, b
/// and c the one closest to a + b - c, ties going to a, then b.
void PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t& predicted);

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

/// Replaces `buffer`, `height` rows of RowStride(width, bitCount) bytes of 1-, 4- or 8-bit
/// palette indices (top row first; the leftmost pixel in the high bits), by width x height x 4
/// bytes of blue, green, red, alpha, top row first. Index p takes the colour of entry p (black
/// when p is at or beyond the entries) and the alpha byte p of `trns` when p is below its
/// EffectiveLength, else 255. Returns false and leaves `buffer` as it was when the bit count is
/// not 1, 4 or 8, a dimension is not positive, `buffer` holds fewer bytes than the rows, or
/// the output would exceed 2^31 - 1 bytes.
/// Throws std::bad_alloc when memory runs out.
bool ApplyTransparency(std::int32_t width, std::int32_t height, std::int16_t bitCount,
                       Bytes& buffer, const PNGCHUNK& trns, const std::vector<PNGRGB>& entries);

} // namespace orvane
