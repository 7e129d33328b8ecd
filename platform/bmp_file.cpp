/*
 * Builds the part of a BMP file before its pixel rows in memory, byte by byte, so neither struct
 * padding nor host byte order reaches the output.
 */
#include "platform/bmp_file.h"

namespace orvane::platform {

namespace {

void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

} // namespace

Bytes BmpFileHead(const BITMAPINFOHEADER& h, const std::vector<RGBQUAD>& palette,
                  std::size_t bitsSize) {
    // With 256 palette entries the rows start at 14 + 40 + 1024 = 1078.
    const std::uint64_t offBits = 14 + 40 + 4 * std::uint64_t{palette.size()};
    const std::uint64_t fileSize = offBits + bitsSize;
    Bytes out;
    out.reserve(static_cast<std::size_t>(offBits));
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(fileSize));
    Put32(out, 0); // reserved
    Put32(out, static_cast<std::uint32_t>(offBits));
    Put32(out, h.biSize);
    // The cast keeps a negative value's two's-complement bits: a height of -2 is stored as FE FF
    // FF FF.
    Put32(out, static_cast<std::uint32_t>(h.biWidth));
    Put32(out, static_cast<std::uint32_t>(h.biHeight));
    Put16(out, h.biPlanes);
    Put16(out, h.biBitCount);
    Put32(out, h.biCompression);
    Put32(out, h.biSizeImage);
    Put32(out, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(out, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(out, h.biClrUsed);
    Put32(out, h.biClrImportant);
    for (const RGBQUAD& q : palette) {
        out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved});
    }
    return out;
}

Bytes BmpFileStart(const BITMAPINFOHEADER& header, const std::vector<RGBQUAD>& palette,
                   std::size_t bitsSize) {
    Bytes out = BmpFileHead(header, palette, bitsSize);
    // The head's own reserve covers only the head; this one lets the caller append `bitsSize`
    // bytes without a reallocation.
    out.reserve(out.size() + bitsSize);
    return out;
}

Bytes BmpFileHead(const PNGBITMAP& bitmap) {
    return BmpFileHead(bitmap.Header, bitmap.Palette, bitmap.Bits.size());
}

} // namespace orvane::platform
