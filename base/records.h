// The records and enumerations that a host of cPNG sees: result codes, colour types, one chunk
// as read, the image header and the decoded device-independent bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap_bytes.h"

namespace orvane {

/// A byte buffer, indexed from 0.
using Bytes = std::vector<std::uint8_t>;

/// The result of cPNG::LoadFile. (The name is spelled as the automation interface spells it.)
enum PNGErrorContants : std::int32_t {
    pngeSucceeded = 0,    ///< the file was read, accepted and taken over by the object
    pngeFileNotFound = 1, ///< asking for the length of the named file failed
    pngeOpenError = 2,    ///< the file exists but cannot be opened for reading
    pngeInvalidFile =
        3, ///< the signature, a chunk code, a chunk's fields or the chunk order is wrong
};

/// The colour-type codes of PNG, the type of cPNG::ColorType.
enum PNGColorTypes : std::int32_t {
    pngeGrayscale = 0,
    pngeRGB = 2,
    pngePalette = 3,
    pngeGrayscaleAlpha = 4,
    pngeRGBAlpha = 6,
};

/// One chunk record as read from the file. CRCs are carried along, never computed or compared.
struct PNGCHUNK {
    std::int32_t ChkLength = 0; ///< the data length as the file states it (may be negative)
    std::string ChkType;        ///< four characters, one per byte of the type field
    Bytes ChkData;              ///< the data; empty when ChkLength is 0 or less
    std::int32_t ChkCRC = 0;    ///< the CRC field as stored
};

/// The seven IHDR fields. Width and Height are in native byte order once validated.
struct PNGHEADER {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t BitDepth = 0;
    std::uint8_t ColorType = 0;
    std::uint8_t Compression = 0;
    std::uint8_t Filter = 0;
    std::uint8_t Interlace = 0; ///< 0 none, 1 Adam7
};

/// The 40-byte header of a device-independent bitmap, in the Windows layout.
struct BITMAPINFOHEADER {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0; ///< positive: rows are stored bottom-up
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0; ///< 1, 4, 8, 24 or 32; 0 in the empty bitmap
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0; ///< palette entries for 1, 4 and 8 bits; 0 for 24 and 32
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must have the 40-byte layout");

/// One colour-table entry: blue, green, red, reserved.
struct RGBQUAD {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD must have the 4-byte layout");

/// The decoded image: a bottom-up device-independent bitmap with its colour table.
/// The empty bitmap has every header field 0 and no palette or pixel bytes.
struct PNGBITMAP {
    BITMAPINFOHEADER Header;
    std::vector<RGBQUAD> Palette;
    /// biHeight rows, bottom row first, each ((biBitCount x biWidth + 31) \ 32) x 4 bytes long
    BitmapBytes Bits;
};

/// The layouts of plain pixel rows that cPNG::CopyPixels writes: 8 bits a sample, no colour
/// table, the samples of each pixel in the order the name gives.
enum class PixelFormat : std::int32_t {
    RGBA8, ///< red, green, blue, alpha (255 where the bitmap has no alpha)
    RGB8,  ///< red, green, blue; alpha is dropped, not blended
    BGRA8, ///< blue, green, red, alpha (255 where the bitmap has no alpha)
    Grey8, ///< (6968 x red + 23434 x green + 2366 x blue) / 32768, rounded down; alpha
           ///< is dropped. A grey pixel keeps its level.
};

/// Bytes of one pixel in `format`: 4, 3, 4 or 1.
constexpr std::size_t PixelBytes(PixelFormat format) noexcept {
    switch (format) {
    case PixelFormat::RGB8:
        return 3;
    case PixelFormat::Grey8:
        return 1;
    default:
        return 4;
    }
}

} // namespace orvane
