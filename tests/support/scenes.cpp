#include "support/scenes.h"

#include <sstream>

namespace orvane::test {

BITMAPINFOHEADER DibHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                           std::uint32_t colorsUsed) {
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biClrUsed = colorsUsed;
    return h;
}

PNGBITMAP Bitmap32(std::int32_t width, std::int32_t height,
                   const std::function<Rgba(std::int32_t, std::int32_t)>& pixel) {
    PNGBITMAP bitmap;
    bitmap.Header = DibHeader(width, height, 32);
    bitmap.Bits.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(height - 1 - y); // stored bottom-up
        for (std::int32_t x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            std::uint8_t* out =
                &bitmap.Bits[(row * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                             4];
            out[0] = p.b;
            out[1] = p.g;
            out[2] = p.r;
            out[3] = p.a;
        }
    }
    return bitmap;
}

std::uint8_t FormulaBlend(std::uint8_t device, std::uint8_t source, std::uint8_t alpha) {
    const int a = alpha;
    return static_cast<std::uint8_t>(((255 - a) * device + a * source + 255) / 256);
}

soft::SurfacePixels ExpectedBlend(const soft::SurfacePixels& background, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height,
                                  const std::function<Rgba(std::int32_t, std::int32_t)>& pixel) {
    soft::SurfacePixels out = background;
    for (std::int32_t sy = 0; sy < out.height; ++sy) {
        for (std::int32_t sx = 0; sx < out.width; ++sx) {
            const std::int64_t ix = std::int64_t{sx} - x;
            const std::int64_t iy = std::int64_t{sy} - y;
            if (ix < 0 || iy < 0 || ix >= width || iy >= height) {
                continue;
            }
            const Rgba p = pixel(static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iy));
            const soft::Pixel d = background.At(sx, sy);
            out.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(sx)] =
                soft::MakePixel(FormulaBlend(soft::Red(d), p.r, p.a),
                                FormulaBlend(soft::Green(d), p.g, p.a),
                                FormulaBlend(soft::Blue(d), p.b, p.a));
        }
    }
    return out;
}

bool FillTestChecker(gdi::HDC hdc) {
    return soft::FillChecker(hdc, 8, soft::MakePixel(0xC0, 0xC0, 0xC0),
                             soft::MakePixel(0xFF, 0xFF, 0xFF));
}

std::string DescribeDifferences(const soft::SurfacePixels& actual,
                                const soft::SurfacePixels& expected, std::size_t limit) {
    std::ostringstream out;
    if (actual.width != expected.width || actual.height != expected.height) {
        out << "size " << actual.width << "x" << actual.height << " instead of " << expected.width
            << "x" << expected.height;
        return out.str();
    }
    std::size_t shown = 0;
    std::size_t total = 0;
    for (std::int32_t y = 0; y < actual.height; ++y) {
        for (std::int32_t x = 0; x < actual.width; ++x) {
            if (actual.At(x, y) != expected.At(x, y)) {
                if (shown++ < limit) {
                    out << " (" << x << "," << y << "): " << std::hex << actual.At(x, y)
                        << " instead of " << expected.At(x, y) << std::dec;
                }
                ++total;
            }
        }
    }
    if (total > 0) {
        out << " [" << total << " pixels differ]";
    }
    return out.str();
}

} // namespace orvane::test
