/*
 * Turns interlaced image data into ordinary rows in two steps that share one InterlacedLayout.
 * UnfilterPasses must run first, once, because it rewrites the pass data in place and Deinterlace
 * copies what it finds there without looking at the filter bytes. Deinterlace then picks a placing
 * loop by pixel size: whole-byte pixels are copied, while smaller samples are shifted and merged
 * into shared bytes.
 */
#include "decode/deinterlace.h"

#include <cstring>

#include "decode/filter_rows.h"

namespace orvane {

namespace {

// Pixels of P whole bytes. The last pass takes every pixel of its rows, which are then copied
// whole.
template <std::size_t P>
void PlaceBytes(const std::uint8_t* data, const InterlacedLayout& layout, std::uint8_t* image,
                std::size_t rowBytes) {
    // The pass geometry and its place in the data are matched by index, so both arrays must keep
    // the same pass order. A pass of height 0 places nothing.
    for (std::size_t p = 0; p < kAdam7Passes.size(); ++p) {
        const Adam7Pass& pass = kAdam7Passes[p];
        const PassLayout& at = layout.passes[p];
        const auto width = static_cast<std::size_t>(at.width);
        const auto scanline = static_cast<std::size_t>(at.scanline);
        for (std::size_t r = 0; r < at.height; ++r) {
            const std::uint8_t* src = data + at.offset + r * scanline + 1;
            // In the fourth pass (x0 2, dx 4, y0 0, dy 4) with P = 3, pass row 1 goes to image row
            // 4, starting at byte 6 and advancing 12 bytes per pixel.
            std::uint8_t* dst = image + (pass.y0 + r * pass.dy) * rowBytes + pass.x0 * P;
            if (pass.dx == 1) {
                std::memcpy(dst, src, width * P);
                continue;
            }
            const std::size_t step = pass.dx * P;
            for (std::size_t i = 0; i < width; ++i) {
                std::memcpy(dst + i * step, src + i * P, P);
            }
        }
    }
}

// Samples of B bits, B in 1, 2, 4: the leftmost pixel in the high bits of each byte.
template <unsigned B>
void PlaceBits(const std::uint8_t* data, const InterlacedLayout& layout, std::uint8_t* image,
               std::size_t rowBytes, std::size_t height) {
    constexpr unsigned perByte = 8 / B;
    constexpr unsigned mask = (1u << B) - 1;
    // Samples are ORed in below, so bits left over from earlier contents would corrupt them.
    std::memset(image, 0, rowBytes * height);
    for (std::size_t p = 0; p < kAdam7Passes.size(); ++p) {
        const Adam7Pass& pass = kAdam7Passes[p];
        const PassLayout& at = layout.passes[p];
        const auto scanline = static_cast<std::size_t>(at.scanline);
        for (std::size_t r = 0; r < at.height; ++r) {
            const std::uint8_t* src = data + at.offset + r * scanline + 1;
            std::uint8_t* dst = image + (pass.y0 + r * pass.dy) * rowBytes;
            for (std::size_t i = 0; i < at.width; ++i) {
                // For B = 2, pixel 5 lies in byte 1, shifted right by 2 * (3 - 1) = 4. In the
                // sixth pass (x0 1, dx 2) it lands at x = 11, which is byte 2 with shift 0.
                const unsigned v = (src[i / perByte] >> (B * (perByte - 1 - i % perByte))) & mask;
                const std::size_t x = pass.x0 + i * pass.dx;
                dst[x / perByte] = static_cast<std::uint8_t>(
                    dst[x / perByte] | v << (B * (perByte - 1 - x % perByte)));
            }
        }
    }
}

} // namespace

void UnfilterPasses(KernelSet set, std::uint8_t* data, const InterlacedLayout& layout,
                    std::int32_t unit) {
    // Passes differ in scanline length, and a separate call for each keeps its first row from
    // being predicted from the previous pass's last row.
    for (const PassLayout& pass : layout.passes) {
        UnfilterInPlace(set, data + pass.offset, static_cast<std::size_t>(pass.height),
                        static_cast<std::size_t>(pass.scanline), unit);
    }
}

void Deinterlace(const std::uint8_t* data, const InterlacedLayout& layout,
                 std::uint32_t bitsPerPixel, std::uint8_t* image, std::size_t rowBytes,
                 std::size_t height) {
    // The size becomes a template argument, so the copy length of each pixel is a compile-time
    // constant. Only the bit cases need the height, for clearing the image.
    switch (bitsPerPixel) {
    case 1:
        PlaceBits<1>(data, layout, image, rowBytes, height);
        break;
    case 2:
        PlaceBits<2>(data, layout, image, rowBytes, height);
        break;
    case 4:
        PlaceBits<4>(data, layout, image, rowBytes, height);
        break;
    case 8:
        PlaceBytes<1>(data, layout, image, rowBytes);
        break;
    case 16:
        PlaceBytes<2>(data, layout, image, rowBytes);
        break;
    case 24:
        PlaceBytes<3>(data, layout, image, rowBytes);
        break;
    case 32:
        PlaceBytes<4>(data, layout, image, rowBytes);
        break;
    case 48:
        PlaceBytes<6>(data, layout, image, rowBytes);
        break;
    case 64:
        PlaceBytes<8>(data, layout, image, rowBytes);
        break;
    default: // no image format: nothing is placed
        break;
    }
}

} // namespace orvane
