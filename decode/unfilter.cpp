/*
 * Turns filtered scanlines into packed raw rows. Unfilter checks the size, reconstructs a copy
 * through UnfilterInPlace and strips the filter-type bytes; it does not call the single-row Filter
 * functions here, which work on rows without that byte.
 */
#include "decode/unfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decode/filter_rows.h"
#include "image/geometry.h"

namespace orvane {

namespace {

std::size_t Distance(std::int32_t unit) {
    return unit > 0 ? static_cast<std::size_t>(unit) : 1;
}

std::uint8_t Up(const Bytes& prior, std::size_t x) {
    return x < prior.size() ? prior[x] : 0;
}

} // namespace

void PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t& predicted) {
    const int p = int{a} + int{b} - int{c};
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    // The order of the tests settles ties: a = 12, b = 9, c = 10 give p = 11 and distances 1, 2,
    // 1, so a wins over c.
    if (pa <= pb && pa <= pc) {
        predicted = a;
    } else if (pb <= pc) {
        predicted = b;
    } else {
        predicted = c;
    }
}

void FilterSub(Bytes& row, std::int32_t unit) {
    const std::size_t u = Distance(unit);
    // The first pixel has no left neighbour and stays as stored. Going upwards matters, since
    // row[x - u] must already be reconstructed.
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
        // The sum is formed as int: 200 and 101 give 301 / 2 = 150, where a sum cut to 8 bits
        // would give 45 / 2 = 22.
        row[x] = static_cast<std::uint8_t>(row[x] + (a + b) / 2);
    }
}

void FilterPaeth(Bytes& row, const Bytes& prior, std::int32_t unit) {
    const std::size_t u = Distance(unit);
    for (std::size_t x = 0; x < row.size(); ++x) {
        const std::uint8_t a = x >= u ? row[x - u] : 0;
        const std::uint8_t b = Up(prior, x);
        const std::uint8_t c = x >= u ? Up(prior, x - u) : 0;
        std::uint8_t p = 0;
        PaethPredictor(a, b, c, p);
        row[x] = static_cast<std::uint8_t>(row[x] + p);
    }
}

Bytes Unfilter(const PNGHEADER& header, const Bytes& data) {
    const std::int32_t length = ScanlineLength(header);
    // The product needs 64 bits: 65536 scanlines of 65536 bytes would wrap to 0 in 32 bits and
    // match empty data.
    if (header.Height <= 0 || length < 1 ||
        std::uint64_t{static_cast<std::uint32_t>(length)} *
                static_cast<std::uint32_t>(header.Height) !=
            data.size()) {
        return {};
    }
    const auto rows = static_cast<std::size_t>(header.Height);
    const auto scanline = static_cast<std::size_t>(length);
    const std::size_t rowBytes = scanline - 1;

    // Reconstructed in place in a copy, then packed without the filter-type bytes.
    Bytes work = data;
    UnfilterInPlace(work.data(), rows, scanline, FilterUnit(header));
    Bytes output(rows * rowBytes);
    // With no sample bytes the output is empty and its data pointer may be null, which memcpy must
    // not be given.
    if (rowBytes > 0) {
        for (std::size_t i = 0; i < rows; ++i) {
            std::memcpy(output.data() + i * rowBytes, work.data() + i * scanline + 1, rowBytes);
        }
    }
    return output;
}

} // namespace orvane
