#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/geometry.h"
#include "platform/page_hint.h"
#include "render/blend_kernels.h"
#include "render/draw.h"
#include "render/sizes.h"

namespace orvane {

BITMAPINFOHEADER WorkingHeader(const BITMAPINFOHEADER& header) {
    BITMAPINFOHEADER working = header;
    working.biBitCount = 24;
    return working;
}

void BlendInPlace(KernelSet set, const std::uint8_t* bits, std::int32_t width, std::int32_t height,
                  std::size_t stride, std::uint8_t* pixels) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const auto blend = KernelFor<BlendRowKernel>(set);
    const auto w = static_cast<std::size_t>(width);
    const std::size_t pad = stride - 3 * w;
    for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r) {
        std::uint8_t* row = pixels + r * stride;
        blend(bits + r * 4 * w, w, row);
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
    const std::optional<std::size_t> stride = CheckedRowStride(W, 24, H);
    if (!stride) {
        throw std::bad_alloc();
    }
    const std::size_t size = *stride * static_cast<std::size_t>(H);
    // Not filled here: the capture writes every scan line it reports, and the lines it does not
    // report are cleared after it, so that they read black. A reused heap block would otherwise
    // be cleared byte by byte and then written over whole.
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(std::malloc(size)), &std::free);
    if (buffer == nullptr && size > 0) {
        throw std::bad_alloc();
    }
    std::uint8_t* const capture = buffer.get();
    // Written by the capture, then read and written by the blend and read by the paint, each
    // whole: on large pages those passes stream at the memory's pace.
    platform::PreferLargePages(capture, size);

    // Nothing follows the working header. GetDIBits may write the block it is handed, and the
    // paint takes the same block afterwards.
    gdi::BITMAPINFO working{WorkingHeader(bitmap.Header)};
    gdi::BITMAPINFO* info = &working;

    const gdi::HDC memory = device.CreateCompatibleDC(hDC);
    const gdi::HBITMAP image = device.CreateCompatibleBitmap(hDC, W, H);
    const gdi::HGDIOBJ previous = device.SelectObject(memory, gdi::ToObject(image));
    device.BitBlt(memory, 0, 0, W, H, hDC, X, Y, gdi::SRCCOPY);
    const std::int32_t captured = device.GetDIBits(memory, image, 0, static_cast<std::uint32_t>(H),
                                                   capture, info, gdi::DIB_RGB_COLORS);
    const auto filled = static_cast<std::size_t>(std::clamp(captured, 0, H));
    std::memset(capture + filled * *stride, 0, (static_cast<std::size_t>(H) - filled) * *stride);
    device.SelectObject(memory, previous);
    device.DeleteObject(gdi::ToObject(image));
    device.DeleteDC(memory);

    BlendInPlace(ChooseKernelSet(), bitmap.Bits.data(), W, H, *stride, capture);

    device.SetDIBitsToDevice(hDC, X, Y, static_cast<std::uint32_t>(W),
                             static_cast<std::uint32_t>(H), 0, 0, 0, static_cast<std::uint32_t>(H),
                             capture, info, gdi::DIB_RGB_COLORS);
}

void DrawBlended(gdi::HDC hDC, std::int32_t X, std::int32_t Y, const PNGBITMAP& bitmap) {
    GdiDevice device;
    DrawBlended(device, hDC, X, Y, bitmap);
}

} // namespace orvane
