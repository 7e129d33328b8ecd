#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "image/vector_clones.h"
#include "render/draw.h"
#include "render/sizes.h"

namespace orvane {

BITMAPINFOHEADER WorkingHeader(const BITMAPINFOHEADER& header) {
    BITMAPINFOHEADER working = header;
    working.biBitCount = 24;
    return working;
}

namespace {

// Blends one row of `width` source pixels (4 bytes each) over the 3-byte device pixels of `row`,
// in place. The formula alone, with no shortcut: it gives the source at alpha 255 and the device
// at alpha 0, and a loop without branches vectorises.
ORVANE_VECTOR_CLONES
void BlendRowInPlace(const std::uint8_t* __restrict src, std::size_t width,
                     std::uint8_t* __restrict row) {
    for (std::size_t c = 0; c < width; ++c) {
        const unsigned alpha = src[4 * c + 3];
        const unsigned keep = 255 - alpha;
        row[3 * c] = static_cast<std::uint8_t>((keep * row[3 * c] + alpha * src[4 * c] + 255) >> 8);
        row[3 * c + 1] =
            static_cast<std::uint8_t>((keep * row[3 * c + 1] + alpha * src[4 * c + 1] + 255) >> 8);
        row[3 * c + 2] =
            static_cast<std::uint8_t>((keep * row[3 * c + 2] + alpha * src[4 * c + 2] + 255) >> 8);
    }
}

} // namespace

void BlendRows(const std::uint8_t* bits, std::int32_t width, std::int32_t height,
               std::int64_t stride, const std::uint8_t* capture, std::uint8_t* output) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const auto w = static_cast<std::size_t>(width);
    for (std::int64_t r = 0; r < height; ++r) {
        std::uint8_t* out = output + r * stride;
        std::memmove(out, capture + r * stride, 3 * w);
        BlendRowInPlace(bits + r * 4 * std::int64_t{width}, w, out);
    }
}

void BlendInPlace(const std::uint8_t* bits, std::int32_t width, std::int32_t height,
                  std::int64_t stride, std::uint8_t* pixels) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const auto w = static_cast<std::size_t>(width);
    const auto pad = static_cast<std::size_t>(stride) - 3 * w;
    for (std::int64_t r = 0; r < height; ++r) {
        std::uint8_t* row = pixels + r * stride;
        BlendRowInPlace(bits + r * 4 * std::int64_t{width}, w, row);
        std::memset(row + 3 * w, 0, pad);
    }
}

void DrawBlended(Device& device, gdi::HDC hDC, std::int32_t X, std::int32_t Y,
                 const PNGBITMAP& bitmap) {
    if (!HoldsItsRows(bitmap) || bitmap.Header.biBitCount != 32) {
        return;
    }
    const std::int32_t W = bitmap.Header.biWidth;
    const std::int32_t H = bitmap.Header.biHeight;

    // The capture buffer exists before any device object is made; failing here leaves nothing
    // behind. The blend runs in place over it: each output byte depends only on the captured
    // byte at the same place, so one buffer serves as capture and output.
    const std::int64_t stride = RowBytes(W, 24);
    const std::int64_t size = stride * H;
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max()) {
        throw std::bad_alloc();
    }
    // Zero-filled, so that whatever the capture does not fill reads black. calloc takes large
    // blocks as fresh pages, which are zero already, instead of clearing them byte by byte.
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1)), &std::free);
    if (buffer == nullptr && size > 0) {
        throw std::bad_alloc();
    }
    std::uint8_t* const capture = buffer.get();

    // Nothing follows the working header. GetDIBits may write the block it is handed, and the
    // paint takes the same block afterwards.
    gdi::BITMAPINFO working{WorkingHeader(bitmap.Header)};
    gdi::BITMAPINFO* info = &working;

    const gdi::HDC memory = device.CreateCompatibleDC(hDC);
    const gdi::HBITMAP image = device.CreateCompatibleBitmap(hDC, W, H);
    const gdi::HGDIOBJ previous = device.SelectObject(memory, gdi::ToObject(image));
    device.BitBlt(memory, 0, 0, W, H, hDC, X, Y, gdi::SRCCOPY);
    device.GetDIBits(memory, image, 0, static_cast<std::uint32_t>(H), capture, info,
                     gdi::DIB_RGB_COLORS);
    device.SelectObject(memory, previous);
    device.DeleteObject(gdi::ToObject(image));
    device.DeleteDC(memory);

    BlendInPlace(bitmap.Bits.data(), W, H, stride, capture);

    device.SetDIBitsToDevice(hDC, X, Y, static_cast<std::uint32_t>(W),
                             static_cast<std::uint32_t>(H), 0, 0, 0, static_cast<std::uint32_t>(H),
                             capture, info, gdi::DIB_RGB_COLORS);
}

void DrawBlended(gdi::HDC hDC, std::int32_t X, std::int32_t Y, const PNGBITMAP& bitmap) {
    GdiDevice device;
    DrawBlended(device, hDC, X, Y, bitmap);
}

} // namespace orvane
