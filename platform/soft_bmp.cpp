// Saving a software surface as a 24-bit BMP file, through the output writer.
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/geometry.h"
#include "platform/bmp_file.h"
#include "platform/output_file.h"
#include "platform/soft_device.h"

namespace orvane::soft {

namespace {

// The whole file: bottom-up rows of blue, green, red padded to 4, at 72 dots per inch.
Bytes EncodeBmp(const SurfacePixels& s) {
    // The height goes in too, so that the whole image is checked and not one row alone. A width of
    // 3 takes 9 bytes of colour, padded to a stride of 12.
    const std::optional<std::size_t> rowBytes = CheckedRowStride(s.width, 24, s.height);
    if (!rowBytes) {
        throw std::bad_alloc(); // a file larger than its size fields can say
    }
    const std::size_t stride = *rowBytes;
    const std::size_t imageSize = stride * static_cast<std::size_t>(s.height);
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<std::uint32_t>(imageSize);
    h.biXPelsPerMeter = 2835;
    h.biYPelsPerMeter = 2835;
    Bytes out = platform::BmpFileStart(h, {}, imageSize);
    const std::size_t rows = out.size();
    // The zero fill also sets the padding at each row's end, which the loop below never writes.
    out.resize(rows + imageSize, 0);
    for (std::int32_t y = 0; y < s.height; ++y) {
        // Surface row 0 is the top and is stored last: with a height of 3, y = 0 lands in stored
        // row 2 and y = 2 in stored row 0.
        std::uint8_t* row = &out[rows + stride * static_cast<std::size_t>(s.height - 1 - y)];
        for (std::int32_t x = 0; x < s.width; ++x) {
            const Pixel p = s.At(x, y);
            row[3 * x] = Blue(p);
            row[3 * x + 1] = Green(p);
            row[3 * x + 2] = Red(p);
        }
    }
    return out;
}

} // namespace

bool SaveBmp(gdi::HDC hdc, const std::string& path, std::string& failure) {
    SurfacePixels pixels;
    Bytes file;
    // Copying the pixels and encoding them can both run out of memory, and EncodeBmp reports an
    // oversized image the same way, so one handler serves all three. ReadSurface lets go of the
    // table's lock before the encoding and the writing start.
    try {
        if (!ReadSurface(hdc, pixels)) {
            failure = "the device context is not one of a surface";
            return false;
        }
        file = EncodeBmp(pixels);
    } catch (const std::bad_alloc&) {
        failure = "not enough memory for the file's bytes";
        return false;
    }
    platform::WriteOutcome outcome = platform::WriteOutput(path, file);
    failure = std::move(outcome.failure);
    return outcome.written;
}

bool SaveBmp(gdi::HDC hdc, const std::string& path) {
    std::string failure;
    return SaveBmp(hdc, path, failure);
}

} // namespace orvane::soft
