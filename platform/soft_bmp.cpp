// Saving a software surface as a 24-bit BMP file, through the output writer.
#include <new>
#include <string>
#include <utility>

#include "platform/output_file.h"
#include "platform/soft_device.h"

namespace orvane::soft {

namespace {

constexpr std::uint32_t kHeadersSize = 14 + 40;

void Put16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The whole file: file header, info header, bottom-up rows of blue, green, red padded to 4.
Bytes EncodeBmp(const SurfacePixels& s) {
    const std::size_t stride = (static_cast<std::size_t>(s.width) * 3 + 3) / 4 * 4;
    const std::size_t imageSize = stride * static_cast<std::size_t>(s.height);
    Bytes out(kHeadersSize + imageSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    Put32(out, 10, kHeadersSize);
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<std::uint32_t>(s.width));
    Put32(out, 22, static_cast<std::uint32_t>(s.height));
    Put16(out, 26, 1);  // planes
    Put16(out, 28, 24); // bits per pixel
    Put32(out, 34, static_cast<std::uint32_t>(imageSize));
    Put32(out, 38, 2835); // 72 dots per inch
    Put32(out, 42, 2835);
    for (std::int32_t y = 0; y < s.height; ++y) {
        std::uint8_t* row =
            &out[kHeadersSize + stride * static_cast<std::size_t>(s.height - 1 - y)];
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
