// Undoing the per-scanline filters of PNG filter method 0: the inflated scanlines become the raw
// rows, top row first, without their filter-type bytes.
#pragma once

#include <cstdint>

#include "image/records.h"

namespace orvane {

/// Reconstructs the rows of `data`, which must hold exactly Height scanlines of
/// ScanlineLength(header) bytes, each a filter-type byte and the filtered row. Returns
/// Height x (ScanlineLength - 1) bytes: the rows in order, tightly packed. Filter types 5 to 255
/// leave their row as stored. Returns an empty buffer when `data` is not Height scanlines long
/// (or Height is not positive). Throws std::bad_alloc when memory runs out.
Bytes Unfilter(const PNGHEADER& header, const Bytes& data);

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

} // namespace orvane
