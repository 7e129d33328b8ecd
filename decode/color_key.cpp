/*
 * Reads a colour key from tRNS data and makes matching pixels transparent in a 32-bit bitmap. Grey
 * of up to 8 bits goes through a table of ready pixels and the ordinary index conversions; RGB and
 * 16-bit grey go through the keyed row kernels, which take the key itself.
 */
#include "decode/color_key.h"

#include "decode/bitmap_rows.h"
#include "decode/chunk_data.h"

namespace orvane {

namespace {

// Joins two bytes, high byte first, and keeps the bits of the image's depth: at depth 4, bytes
// 0x01 0x23 give 0x123 & 0xF = 3. The caller ensures that at + 1 is within the data.
std::uint16_t Sample(const ChunkView& trns, std::size_t at, std::uint16_t mask) {
    return static_cast<std::uint16_t>((trns.ChkData[at] << 8 | trns.ChkData[at + 1]) & mask);
}

} // namespace

std::optional<ColorKey> ReadColorKey(const PNGHEADER& header, const ChunkView& trns) {
    const std::size_t length = EffectiveLength(trns);
    const auto mask =
        static_cast<std::uint16_t>(header.BitDepth >= 16 ? 0xFFFF : (1u << header.BitDepth) - 1);
    ColorKey key;
    // The length must match exactly; a shorter or longer chunk yields no key, and the image is
    // then decoded as opaque.
    if (header.ColorType == 0 && length == 2) {
        key.grey = Sample(trns, 0, mask);
        return key;
    }
    if (header.ColorType == 2 && length == 6) {
        key.red = Sample(trns, 0, mask);
        key.green = Sample(trns, 2, mask);
        key.blue = Sample(trns, 4, mask);
        return key;
    }
    return std::nullopt;
}

PixelTable GreyKeyTable(std::uint8_t bitDepth, const ColorKey& key) {
    PixelTable table{};
    const unsigned levels = bitDepth >= 8 ? 256 : 1u << bitDepth;
    for (unsigned v = 0; v < levels; ++v) {
        // Stretches the sample range to 0..255: at depth 2, sample 1 gives 1 * 255 / 3 = 85. The
        // depth must be at least 1, since levels - 1 divides.
        const auto grey = static_cast<std::uint8_t>(v * 255 / (levels - 1));
        std::uint8_t* pixel = table.data() + 4 * v;
        pixel[0] = grey;
        pixel[1] = grey;
        pixel[2] = grey;
        // Compares the raw sample, not the stretched grey, as the key is in sample units.
        pixel[3] = v == key.grey ? 0 : 255;
    }
    return table;
}

std::optional<KeyedConversion> KeyedConversionFor(const PNGHEADER& header) {
    if (header.ColorType == 2) {
        return header.BitDepth == 16 ? KeyedConversion::RGB16 : KeyedConversion::RGB8;
    }
    if (header.ColorType == 0 && header.BitDepth == 16) {
        return KeyedConversion::Grey16;
    }
    // No value sends the caller to GreyKeyTable.
    return std::nullopt;
}

BitmapBytes ConvertKeyedRows(KernelSet set, KeyedConversion conversion, const ColorKey& key,
                             std::size_t width, std::size_t height, const std::uint8_t* src,
                             std::size_t srcStride, std::size_t stride) {
    const KeyedRowFn convert = KernelFor<KeyedRowKernel>(set)(conversion);
    return BottomUpBitmap(height, stride, [&](std::size_t y, std::uint8_t* row) {
        convert(src + y * srcStride, width, key, row);
    });
}

void ConvertKeyedRowsInto(KernelSet set, KeyedConversion conversion, const ColorKey& key,
                          std::size_t width, std::size_t height, std::size_t first,
                          std::size_t count, const std::uint8_t* src, std::size_t srcStride,
                          std::size_t stride, std::uint8_t* bits) {
    const KeyedRowFn convert = KernelFor<KeyedRowKernel>(set)(conversion);
    for (std::size_t k = 0; k < count; ++k) {
        // Here src already points at row first, so k alone steps the source while first + k places
        // the row.
        std::uint8_t* row = bits + (height - 1 - first - k) * stride;
        ClearRowPad(row, stride);
        convert(src + k * srcStride, width, key, row);
    }
}

} // namespace orvane
