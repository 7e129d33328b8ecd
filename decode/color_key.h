// Colour-key transparency of grey and RGB images: the tRNS chunk names one sample value (grey) or
// one colour (RGB) at the file's bit depth; pixels of exactly that value become fully transparent
// and every other pixel fully opaque, in a 32-bit blue-green-red-alpha bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/chunk_view.h"
#include "base/kernel_set.h"
#include "base/records.h"
#include "decode/color_key_kernels.h"
#include "decode/palette.h"

namespace orvane {

/// The key of a grey (colour type 0) or RGB (2) image whose tRNS chunk holds exactly 2 or 6 data
/// bytes (EffectiveLength): big-endian 16-bit samples, each masked to the bit depth. Nothing for
/// any other colour type or length, which leaves the image as it is without a key.
std::optional<ColorKey> ReadColorKey(const PNGHEADER& header, const ChunkView& trns);

/// For grey of 1, 2, 4 or 8 bits, read as indices: entry v is the grey v widened to 8 bits
/// (v x 255 / (2^depth - 1)) in blue, green and red, with alpha 0 when v is the key, else 255.
PixelTable GreyKeyTable(std::uint8_t bitDepth, const ColorKey& key);

/// The keyed conversion of 16-bit grey or of RGB, or nothing for the formats a GreyKeyTable
/// serves (grey of 8 bits or fewer).
std::optional<KeyedConversion> KeyedConversionFor(const PNGHEADER& header);

/// As ConvertRows, with the keyed row kernels of `set`: source row y (at src + y x srcStride)
/// becomes bitmap row height - 1 - y of `stride` bytes (4 x width), allocated once at its final
/// size. Every set gives the same bytes. Throws std::bad_alloc when memory runs out.
BitmapBytes ConvertKeyedRows(KernelSet set, KeyedConversion conversion, const ColorKey& key,
                             std::size_t width, std::size_t height, const std::uint8_t* src,
                             std::size_t srcStride, std::size_t stride);

/// ConvertKeyedRows for `count` source rows from row `first` on (row first at `src`) into `bits`,
/// an UnwrittenBitmap of `height` rows of `stride` bytes: each row's padding is zeroed and its
/// pixels written.
void ConvertKeyedRowsInto(KernelSet set, KeyedConversion conversion, const ColorKey& key,
                          std::size_t width, std::size_t height, std::size_t first,
                          std::size_t count, const std::uint8_t* src, std::size_t srcStride,
                          std::size_t stride, std::uint8_t* bits);

} // namespace orvane
