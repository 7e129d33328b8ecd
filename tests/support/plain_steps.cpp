/*
 * Carries out decoding as separate steps over whole buffers. Unfilter checks the data length
 * against the header and hands over to UnfilterScanlines, which rebuilds each row from the one
 * before it; the other steps then change sample width, byte order, row padding or row order. Steps
 * that lay out the bytes anew fill a second buffer and swap it in at the end, so a std::bad_alloc
 * leaves the caller's bytes as they were.
 */
#include "support/plain_steps.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "base/geometry.h"
#include "decode/filter_bytewise.h"

namespace orvane {

namespace {

std::size_t NonNegative(std::int32_t v) {
    return v > 0 ? static_cast<std::size_t>(v) : 0;
}

// A distance of 0 would make a byte predict itself, so anything below 1 becomes 1.
std::size_t Distance(std::int32_t unit) {
    return unit > 0 ? static_cast<std::size_t>(unit) : 1;
}

std::uint8_t Up(const Bytes& prior, std::size_t x) {
    return x < prior.size() ? prior[x] : 0;
}

// The stride of a buffer of `rows` rows (negative counts as 0), checked; throws std::bad_alloc
// when the buffer would exceed kMaxBufferBytes.
std::size_t StrideOf(std::int32_t width, std::int32_t bitCount, std::int32_t rows) {
    const std::optional<std::size_t> stride =
        CheckedRowStride(std::max(width, 0), std::max(bitCount, 0), std::max(rows, 0));
    if (!stride) {
        throw std::bad_alloc();
    }
    return *stride;
}

} // namespace

Bytes Unfilter(const PNGHEADER& header, const Bytes& data) {
    const std::optional<std::size_t> length = CheckedScanlineLength(header, header.Height);
    // The order of the tests matters: a negative Height must be rejected before the cast turns it
    // into a huge count, and an absent length before it is dereferenced.
    if (header.Height <= 0 || !length ||
        *length * static_cast<std::size_t>(header.Height) != data.size()) {
        return {};
    }
    return UnfilterScanlines(data, static_cast<std::size_t>(header.Height), *length,
                             FilterUnit(header));
}

Bytes UnfilterScanlines(const Bytes& data, std::size_t rows, std::size_t length,
                        std::int32_t unit) {
    // The length includes the filter byte, so a length of 0 would wrap around here.
    const std::size_t rowBytes = length - 1;
    // Row by row, each reconstructed over a copy of the previous one.
    Bytes output;
    output.reserve(rows * rowBytes);
    Bytes prior(rowBytes, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        const auto line = data.begin() + static_cast<std::ptrdiff_t>(i * length);
        // Copies the line without its filter byte, leaving the input untouched.
        Bytes row(line + 1, line + static_cast<std::ptrdiff_t>(length));
        switch (*line) {
        case 1:
            FilterSub(row, unit);
            break;
        case 2:
            FilterUp(row, prior);
            break;
        case 3:
            FilterAverage(row, prior, unit);
            break;
        case 4:
            FilterPaeth(row, prior, unit);
            break;
        default: // 0, and 5 to 255: as stored
            break;
        }
        output.insert(output.end(), row.begin(), row.end());
        // The next row is predicted from the reconstructed bytes, not the filtered ones. Swapping
        // saves a copy, as the old prior row is no longer needed.
        prior.swap(row);
    }
    return output;
}

void PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t& predicted) {
    predicted = static_cast<std::uint8_t>(filters::Paeth(a, b, c));
}

void FilterSub(Bytes& row, std::int32_t unit) {
    const std::size_t u = Distance(unit);
    // The first u bytes have no left neighbour and stay as stored. Later bytes build on results
    // already written: with a unit of 1, the row 1, 1, 1 becomes 1, 2, 3.
    for (std::size_t x = u; x < row.size(); ++x) {
        row[x] = static_cast<std::uint8_t>(row[x] + row[x - u]);
    }
}

void FilterUp(Bytes& row, const Bytes& prior) {
    const std::size_t n = std::min(row.size(), prior.size());
    for (std::size_t x = 0; x < n; ++x) {
        row[x] = static_cast<std::uint8_t>(row[x] + prior[x]);
    }
}

void FilterAverage(Bytes& row, const Bytes& prior, std::int32_t unit) {
    const std::size_t u = Distance(unit);
    for (std::size_t x = 0; x < row.size(); ++x) {
        const int a = x >= u ? row[x - u] : 0;
        const int b = Up(prior, x);
        // With a = 200 and b = 101 the average is 301 / 2 = 150; added to a stored 120 that makes
        // 270, kept as 14.
        row[x] = static_cast<std::uint8_t>(row[x] + (a + b) / 2);
    }
}

void FilterPaeth(Bytes& row, const Bytes& prior, std::int32_t unit) {
    const std::size_t u = Distance(unit);
    for (std::size_t x = 0; x < row.size(); ++x) {
        const std::uint8_t a = x >= u ? row[x - u] : 0;
        const std::uint8_t b = Up(prior, x);
        // In the first pixel both a and c are 0, so the prediction comes down to b: with b = 7 the
        // estimate is 0 + 7 - 0, and b matches it exactly.
        const std::uint8_t c = x >= u ? Up(prior, x - u) : 0;
        std::uint8_t p = 0;
        PaethPredictor(a, b, c, p);
        row[x] = static_cast<std::uint8_t>(row[x] + p);
    }
}

void AlignRows(const PNGHEADER& header, std::int16_t bitCount, Bytes& buffer) {
    // Rows of 4-byte pixels already end on a 4-byte boundary, so they need no padding.
    if (bitCount == 32) {
        return;
    }
    const std::int32_t stride = RowStride(header.Width, bitCount);
    const std::int32_t rowBytes = ScanlineLength(header) - 1;
    if (stride == rowBytes) {
        return;
    }
    const std::size_t s = StrideOf(header.Width, bitCount, header.Height);
    const std::size_t r = NonNegative(rowBytes);
    const std::size_t rows = NonNegative(header.Height);
    // The smaller length keeps the copy inside both the source row and the target row. Three
    // 24-bit pixels fill 9 bytes of a 12-byte stride, and the other 3 stay 0.
    const std::size_t copied = std::min(r, s);

    Bytes aligned(s * rows, 0);
    for (std::size_t i = 0; i < rows && copied > 0; ++i) {
        const std::size_t from = i * r;
        if (from >= buffer.size()) {
            break;
        }
        // A last source row that is cut short is copied as far as it goes.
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
    // Only whole rows are moved. With 10 bytes and a stride of 4 there are 2 rows, and bytes 8 and
    // 9 of the result are 0.
    const std::size_t rows = buffer.size() / s;
    Bytes flipped(buffer.size(), 0);
    for (std::size_t i = 0; i < rows; ++i) {
        std::memcpy(flipped.data() + (rows - 1 - i) * s, buffer.data() + i * s, s);
    }
    buffer.swap(flipped);
}

void ReduceTo8Bit(Bytes& buffer) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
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
    const std::size_t s = StrideOf(width, 8, height);
    const std::size_t r = scanlineLength > 0 ? static_cast<std::size_t>(scanlineLength) - 1 : 0;
    Bytes expanded(s * rows, 0);
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* out = expanded.data() + y * s;
        for (std::size_t x = 0; x < w && x < s; ++x) {
            // Four pixels share a byte, and each source row starts on a new one.
            const std::size_t at = y * r + x / 4;
            if (at >= buffer.size()) {
                break;
            }
            // The leftmost pixel sits in the top two bits: the byte 0x1B yields 0, 1, 2, 3.
            out[x] = static_cast<std::uint8_t>((buffer[at] >> (2 * (3 - x % 4))) & 3);
        }
    }
    buffer.swap(expanded);
}

void ExpandGrayAlpha(Bytes& buffer) {
    // Comparing with half the limit avoids doubling a size that might overflow.
    if (buffer.size() > kMaxBufferBytes / 2) {
        throw std::bad_alloc();
    }
    Bytes expanded(2 * buffer.size(), 0);
    // An odd last byte forms no pair, and the two output bytes it accounts for stay 0.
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
    // Written as a sum because size() - 3 would wrap for buffers shorter than 3 bytes. An
    // incomplete last group is left alone.
    for (std::size_t i = 0; i + 3 <= buffer.size(); i += 3) {
        std::swap(buffer[i], buffer[i + 2]);
    }
}

void SwapRGBA(Bytes& buffer) {
    for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
        std::swap(buffer[i], buffer[i + 2]);
    }
}

bool ApplyTransparency(std::int32_t width, std::int32_t height, std::int16_t bitCount,
                       Bytes& buffer, const PNGCHUNK& trns, const std::vector<PNGRGB>& entries) {
    if ((bitCount != 1 && bitCount != 4 && bitCount != 8) || width <= 0 || height <= 0) {
        return false;
    }
    const std::optional<std::size_t> stride = CheckedRowStride(width, bitCount, height);
    const std::optional<std::size_t> outStride = CheckedRowStride(width, 32, height);
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Checking the whole size up front lets the loops below read rows without further tests.
    if (!stride || !outStride || buffer.size() < *stride * h) {
        return false;
    }

    // Every index a row can hold, resolved once by the palette rule.
    const PixelTable pixels = MakePixelTable(trns, entries);

    Bytes output(*outStride * h, 0);
    std::uint8_t* out = output.data();
    // Source rows are stepped by their padded stride, while the output pointer just advances 4
    // bytes per pixel, since 32-bit rows have no padding between them.
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = buffer.data() + y * *stride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t p = 0;
            switch (bitCount) {
            case 1:
                // Bit 7 is the leftmost pixel: x = 10 reads bit 5 of row[1].
                p = static_cast<std::uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                // Even pixels take the high half of the byte, odd ones the low half.
                p = static_cast<std::uint8_t>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
                break;
            default:
                p = row[x];
                break;
            }
            // The table holds 4 bytes per index, so index 3 copies its bytes 12 to 15.
            std::memcpy(out, pixels.data() + 4 * std::size_t{p}, 4);
            out += 4;
        }
    }
    buffer.swap(output);
    return true;
}

} // namespace orvane
