/*
 * Reshapes a whole image's pixel buffer, one step per function. The steps that change lengths or
 * row order fill a new buffer and swap it in at the end, so a failed allocation leaves the
 * caller's bytes untouched, while the red and blue exchanges work in place. Source rows carry no
 * filter byte, which is why one is taken off the scanline length. FlipRows needs rows that already
 * have their final stride.
 */
#include "decode/row_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "decode/buffer_size.h"
#include "image/geometry.h"

namespace orvane {

namespace {

// A negative value cast straight to std::size_t would become a huge count, so it turns into 0,
// meaning no rows or bytes.
std::size_t NonNegative(std::int32_t v) {
    return v > 0 ? static_cast<std::size_t>(v) : 0;
}

} // namespace

void AlignRows(const PNGHEADER& header, std::int16_t bitCount, Bytes& buffer) {
    if (bitCount == 32) {
        return;
    }
    const std::int32_t stride = RowStride(header.Width, bitCount);
    const std::int32_t rowBytes = ScanlineLength(header) - 1;
    if (stride == rowBytes) {
        return;
    }
    const std::size_t s = NonNegative(stride);
    const std::size_t r = NonNegative(rowBytes);
    const std::size_t rows = NonNegative(header.Height);
    // A longer stride leaves zero padding after each row, and a shorter one cuts the row off: 15
    // bytes at a stride of 16 get one zero.
    const std::size_t copied = std::min(r, s);

    Bytes aligned(BufferSize(s, rows), 0);
    for (std::size_t i = 0; i < rows && copied > 0; ++i) {
        const std::size_t from = i * r;
        // Besides ending the copy, this keeps the subtraction below from wrapping around. A partly
        // held last row is still copied as far as it goes.
        if (from >= buffer.size()) {
            break;
        }
        const std::size_t n = std::min(copied, buffer.size() - from);
        std::memcpy(aligned.data() + i * s, buffer.data() + from, n);
    }
    buffer.swap(aligned);
}

void FlipRows(Bytes& buffer, std::int32_t stride) {
    if (stride <= 0) {
        return;
    }
    const auto s = static_cast<std::size_t>(stride);
    // Bytes after the last whole row are not carried over: 10 bytes at stride 4 flip as 2 rows,
    // and the final 2 bytes become zero.
    const std::size_t rows = buffer.size() / s;
    Bytes flipped(buffer.size(), 0);
    for (std::size_t i = 0; i < rows; ++i) {
        std::memcpy(flipped.data() + (rows - 1 - i) * s, buffer.data() + i * s, s);
    }
    buffer.swap(flipped);
}

void ReduceTo8Bit(Bytes& buffer) {
    // An odd last byte has no partner and is dropped.
    const std::size_t n = buffer.size() / 2;
    Bytes reduced(n);
    for (std::size_t j = 0; j < n; ++j) {
        reduced[j] = buffer[2 * j];
    }
    buffer.swap(reduced);
}

void Expand2Bit(std::int32_t width, std::int32_t height, Bytes& buffer,
                std::int32_t scanlineLength) {
    const std::size_t w = NonNegative(width);
    const std::size_t rows = NonNegative(height);
    const std::size_t s = NonNegative(RowStride(width, 8));
    const std::size_t r = scanlineLength > 0 ? static_cast<std::size_t>(scanlineLength) - 1 : 0;
    Bytes expanded(BufferSize(s, rows), 0);
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* out = expanded.data() + y * s;
        for (std::size_t x = 0; x < w && x < s; ++x) {
            const std::size_t at = y * r + x / 4;
            if (at >= buffer.size()) {
                break;
            }
            // The leftmost pixel sits in the top two bits, so the shifts run 6, 4, 2, 0: the bits
            // 00 01 10 11 become 0, 1, 2, 3.
            out[x] = static_cast<std::uint8_t>((buffer[at] >> (2 * (3 - x % 4))) & 3);
        }
    }
    buffer.swap(expanded);
}

void ExpandGrayAlpha(Bytes& buffer) {
    // The new length is twice the old even when it is odd: 3 bytes become 6, with one pixel
    // written and the last two bytes zero.
    Bytes expanded(BufferSize(2, buffer.size()), 0);
    const std::size_t pairs = buffer.size() / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::uint8_t g = buffer[2 * i];
        std::uint8_t* out = expanded.data() + 4 * i;
        out[0] = g;
        out[1] = g;
        out[2] = g;
        out[3] = buffer[2 * i + 1];
    }
    buffer.swap(expanded);
}

void SwapRGB(Bytes& buffer) {
    // Groups are counted from the buffer's start without regard to rows, so padding that is not a
    // multiple of 3 would shift the colours of later rows. Adding to i, not subtracting from the
    // size, keeps buffers under 3 bytes from wrapping.
    for (std::size_t i = 0; i + 3 <= buffer.size(); i += 3) {
        std::swap(buffer[i], buffer[i + 2]);
    }
}

void SwapRGBA(Bytes& buffer) {
    for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
        std::swap(buffer[i], buffer[i + 2]);
    }
}

} // namespace orvane
