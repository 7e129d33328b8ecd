/*
 * Derives bit counts and row sizes in bytes from header fields. The row sizes use wrapping
 * arithmetic, so an oversized width gives a wrapped, possibly negative result instead of undefined
 * signed overflow.
 */
#include "image/geometry.h"

namespace orvane {

namespace {

// Two's-complement wrapping arithmetic: computed on unsigned values, converted back modulo 2^32.
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

// An unknown colour type gives 0, which makes BitsPerPixel 0 as well.
std::int32_t Channels(std::uint8_t ColorType) {
    switch (ColorType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

bool IsAllowedBitDepth(std::uint8_t ColorType, std::uint8_t BitDepth) {
    switch (ColorType) {
    case 0:
        return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8 || BitDepth == 16;
    case 3:
        return BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8;
    case 2:
    case 4:
    case 6:
        return BitDepth == 8 || BitDepth == 16;
    default:
        return false;
    }
}

std::int32_t BitsPerPixel(const PNGHEADER& h) {
    return Channels(h.ColorType) * h.BitDepth;
}

// Pixel bits rounded up to whole bytes, plus the filter byte: 10 pixels of 1 bit give 17 / 8 = 2,
// then 3.
std::int32_t ScanlineLength(const PNGHEADER& h) {
    return WrapAdd(WrapAdd(WrapMul(h.Width, BitsPerPixel(h)), 7) / 8, 1);
}

// Pixels smaller than a byte count as 1; 16-bit RGB gives 48 / 8 = 6.
std::int32_t FilterUnit(const PNGHEADER& h) {
    const std::int32_t unit = BitsPerPixel(h) / 8;
    return unit == 0 ? 1 : unit;
}

// Rounds up to a multiple of 4 bytes: width 5 at 24 bits gives 151 / 32 = 4, so 16.
std::int32_t RowStride(std::int32_t width, std::int16_t bitCount) {
    return WrapMul(WrapAdd(WrapMul(bitCount, width), 31) / 32, 4);
}

} // namespace orvane
