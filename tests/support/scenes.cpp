/*
 * Builds synthetic bitmaps and works out what a surface must hold after a blend, so that tests can
 * compare drawing results pixel by pixel. Callers count pixels from the top-left with straight
 * alpha; the turn to bottom-up rows and blue-green-red bytes happens where bitmap or file bytes
 * are touched. ExpectedBlend starts from a background, usually taken with ReadPixels, and
 * DescribeDifferences turns a mismatch into text for the failure message. PixelOf and ReadBmpFile
 * go the other way, from stored bytes back to colours. No state is kept between calls.
 */
#include "support/scenes.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/read_all.h"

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
    // Rows of 4-byte pixels already end on a 4-byte boundary, so no padding is added. The operands
    // are widened before multiplying, so the product is not computed in 32-bit int.
    bitmap.Bits.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        // With height 3, y = 0 lands in stored row 2 and y = 2 in row 0.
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
    // Adding 255 before the division keeps both ends exact: alpha 0 gives back the device value
    // (200: 51255 / 256 = 200) and alpha 255 the source value. The largest sum is 65280, which
    // gives 255, so the cast loses nothing.
    return static_cast<std::uint8_t>(((255 - a) * device + a * source + 255) / 256);
}

soft::SurfacePixels ExpectedBlend(const soft::SurfacePixels& background, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height,
                                  const std::function<Rgba(std::int32_t, std::int32_t)>& pixel) {
    soft::SurfacePixels out = background;
    // Walking the surface instead of the image does the clipping: image pixels that fall outside
    // are never asked for, and uncovered surface pixels keep the copied background.
    for (std::int32_t sy = 0; sy < out.height; ++sy) {
        for (std::int32_t sx = 0; sx < out.width; ++sx) {
            // Taken in 64 bits because x and y may lie far off the surface. With x = -2, surface
            // column 0 shows image column 2.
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

Rgba PixelOf(const PNGBITMAP& bitmap, std::int32_t x, std::int32_t y) {
    const BITMAPINFOHEADER& h = bitmap.Header;
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 words, 12 bytes.
    const std::size_t stride = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const std::uint8_t* row = &bitmap.Bits[stride * static_cast<std::size_t>(h.biHeight - 1 - y)];
    const auto c = static_cast<std::size_t>(x);
    std::size_t index = 0;
    switch (h.biBitCount) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 5.
        index = (row[c / 8] >> (7 - c % 8)) & 1u;
        break;
    case 4:
        // An even x takes the high half of its byte, an odd x the low half.
        index = (row[c / 2] >> (c % 2 == 0 ? 4 : 0)) & 0xFu;
        break;
    case 8:
        index = row[c];
        break;
    case 24:
        return Rgba{row[3 * c + 2], row[3 * c + 1], row[3 * c], 255};
    default:
        return Rgba{row[4 * c + 2], row[4 * c + 1], row[4 * c], row[4 * c + 3]};
    }
    if (index >= bitmap.Palette.size()) {
        return Rgba{0, 0, 0, 255};
    }
    const RGBQUAD q = bitmap.Palette[index];
    return Rgba{q.rgbRed, q.rgbGreen, q.rgbBlue, 255};
}

namespace {

// The caller must make sure that four bytes exist at the position. Each byte is widened first, so
// that a high byte of 0x80 or more is not shifted into the sign of an int.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

} // namespace

BmpFile ReadBmpFile(const std::filesystem::path& path) {
    const Bytes b = ReadAll(path);
    BmpFile f;
    // The length test stands first because the later ones read up to byte 29, and the fields below
    // up to byte 25.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le32(b, 2) != b.size() ||
        Le32(b, 14) != 40 || b[28] != 24 || b[29] != 0) {
        return f;
    }
    f.offset = static_cast<std::int32_t>(Le32(b, 10));
    const auto width = static_cast<std::int32_t>(Le32(b, 18));
    const auto height = static_cast<std::int32_t>(Le32(b, 22));
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // The file must end exactly with its last padded row. On this return offset is already filled
    // in, so valid is what tells a usable result.
    if (width <= 0 || height <= 0 ||
        static_cast<std::size_t>(f.offset) + stride * static_cast<std::size_t>(height) !=
            b.size()) {
        return f;
    }
    f.pixels.width = width;
    f.pixels.height = height;
    // Appends the last stored row first, which leaves the pixels in top-down order.
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row =
            static_cast<std::size_t>(f.offset) + stride * static_cast<std::size_t>(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t p = row + 3 * static_cast<std::size_t>(x);
            f.pixels.pixels.push_back(soft::MakePixel(b[p + 2], b[p + 1], b[p]));
        }
    }
    f.valid = true;
    return f;
}

soft::SurfacePixels ReadPixels(gdi::HDC hdc) {
    soft::SurfacePixels pixels;
    // A refused handle marks the test failed but does not stop it; the caller still gets a surface
    // back.
    EXPECT_TRUE(soft::ReadSurface(hdc, pixels));
    return pixels;
}

bool FillTestChecker(gdi::HDC hdc) {
    return soft::FillChecker(hdc, 8, soft::MakePixel(0xC0, 0xC0, 0xC0),
                             soft::MakePixel(0xFF, 0xFF, 0xFF));
}

std::string DescribeDifferences(const soft::SurfacePixels& actual,
                                const soft::SurfacePixels& expected, std::size_t limit) {
    std::ostringstream out;
    // The loops below use the size of the first surface to index both, so unequal sizes must
    // return here.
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
                // Differences past the limit are still counted: with a limit of 5 and 7
                // differences, five are listed and the total says 7.
                if (shown++ < limit) {
                    // Back to decimal after each pair, since coordinates and the total go through
                    // the same stream.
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
