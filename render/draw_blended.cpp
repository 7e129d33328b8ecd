#include <cstddef>
#include <limits>
#include <new>

#include "render/draw.h"
#include "render/sizes.h"

namespace orvane {

BITMAPINFOHEADER WorkingHeader(const BITMAPINFOHEADER& header) {
    BITMAPINFOHEADER working = header;
    working.biBitCount = 24;
    return working;
}

void BlendRows(const std::uint8_t* bits, std::int32_t width, std::int32_t height,
               std::int64_t stride, const std::uint8_t* capture, std::uint8_t* output) {
    const std::uint8_t* s = bits; // the source is one unbroken run of 4-byte pixels
    for (std::int64_t r = 0; r < height; ++r) {
        const std::uint8_t* device = capture + r * stride;
        std::uint8_t* out = output + r * stride;
        for (std::int32_t c = 0; c < width; ++c, s += 4, device += 3, out += 3) {
            const std::uint8_t alpha = s[3];
            out[0] = Blend(device[0], s[0], alpha);
            out[1] = Blend(device[1], s[1], alpha);
            out[2] = Blend(device[2], s[2], alpha);
        }
    }
}

void DrawBlended(gdi::HDC hDC, std::int32_t X, std::int32_t Y, const PNGBITMAP& bitmap) {
    if (!HoldsItsRows(bitmap) || bitmap.Header.biBitCount != 32) {
        return;
    }
    const std::int32_t W = bitmap.Header.biWidth;
    const std::int32_t H = bitmap.Header.biHeight;

    // Both buffers exist before any device object is made; failing here leaves nothing behind.
    const std::int64_t stride = RowBytes(W, 24);
    const std::int64_t size = stride * H;
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max()) {
        throw std::bad_alloc();
    }
    Bytes output(static_cast<std::size_t>(size), 0);
    Bytes capture(static_cast<std::size_t>(size), 0);

    // Nothing follows the working header. GetDIBits may write the block it is handed, and the
    // paint takes the same block afterwards.
    gdi::BITMAPINFO working{WorkingHeader(bitmap.Header)};
    gdi::BITMAPINFO* info = &working;

    const gdi::HDC memory = gdi::CreateCompatibleDC(hDC);
    const gdi::HBITMAP image = gdi::CreateCompatibleBitmap(hDC, W, H);
    const gdi::HGDIOBJ previous = gdi::SelectObject(memory, gdi::ToObject(image));
    gdi::BitBlt(memory, 0, 0, W, H, hDC, X, Y, gdi::SRCCOPY);
    gdi::GetDIBits(memory, image, 0, static_cast<std::uint32_t>(H), capture.data(), info,
                   gdi::DIB_RGB_COLORS);
    gdi::SelectObject(memory, previous);
    gdi::DeleteObject(gdi::ToObject(image));
    gdi::DeleteDC(memory);

    BlendRows(bitmap.Bits.data(), W, H, stride, capture.data(), output.data());

    gdi::SetDIBitsToDevice(hDC, X, Y, static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H),
                           0, 0, 0, static_cast<std::uint32_t>(H), output.data(), info,
                           gdi::DIB_RGB_COLORS);
}

} // namespace orvane
