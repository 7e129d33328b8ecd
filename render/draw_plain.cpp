/*
 * Paints a bitmap straight from its stored bits, in one device call. The rows are checked first,
 * then header and palette are joined into one block that the device reads beside the bits.
 */
#include <algorithm>
#include <cstring>

#include "render/draw.h"
#include "render/sizes.h"

namespace orvane {

Bytes ColorInfoBlock(const PNGBITMAP& bitmap) {
    const BITMAPINFOHEADER& h = bitmap.Header;
    std::size_t entries = bitmap.Palette.size();
    // With 4 bits, biClrUsed 0 and a Palette of 3, read is 16 and 13 zeroed entries follow the 3
    // real ones; at 24 bits the block ends with the Palette itself.
    if (h.biBitCount >= 1 && h.biBitCount <= 8) {
        // The entries the device reads for this header; at most 256, whatever biClrUsed says.
        const std::size_t read = h.biClrUsed == 0 ? std::size_t{1} << h.biBitCount
                                                  : std::min<std::size_t>(h.biClrUsed, 256);
        entries = std::max(entries, read);
    }
    Bytes block(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * entries, 0);
    std::memcpy(block.data(), &h, sizeof h);
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (!bitmap.Palette.empty()) {
        std::memcpy(block.data() + sizeof h, bitmap.Palette.data(),
                    sizeof(RGBQUAD) * bitmap.Palette.size());
    }
    return block;
}

void DrawPlain(Device& device, gdi::HDC hDC, std::int32_t X, std::int32_t Y,
               const PNGBITMAP& bitmap) {
    if (bitmap.Bits.empty() || !HoldsItsRows(bitmap)) {
        return;
    }
    const BITMAPINFOHEADER& h = bitmap.Header;
    const Bytes block = ColorInfoBlock(bitmap);
    const auto width = static_cast<std::uint32_t>(h.biWidth);
    const auto height = static_cast<std::uint32_t>(h.biHeight);
    device.SetDIBitsToDevice(hDC, X, Y, width, height, 0, 0, 0, height, bitmap.Bits.data(),
                             gdi::ColorInfo(block.data()), gdi::DIB_RGB_COLORS);
}

void DrawPlain(gdi::HDC hDC, std::int32_t X, std::int32_t Y, const PNGBITMAP& bitmap) {
    GdiDevice device;
    DrawPlain(device, hDC, X, Y, bitmap);
}

} // namespace orvane
