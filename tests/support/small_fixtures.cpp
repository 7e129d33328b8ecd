/*
 * Assembles small PNG files in memory, each with a name that tells what it exercises. Most go
 * through Image, which filters and deflates a fixed sample pattern and wraps it in chunks; the
 * files without IHDR are put together directly with the writer. Nothing is random, so every call
 * gives the same bytes in the same order.
 */
#include "support/small_fixtures.h"

#include <cstdint>

#include "support/png_writer.h"

namespace orvane::test {

namespace {

// `h` rows of `bytesPerRow` sample bytes with a pattern that differs per row and byte.
std::vector<Bytes> PatternRows(std::uint32_t h, std::size_t bytesPerRow) {
    std::vector<Bytes> rows(h, Bytes(bytesPerRow));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < bytesPerRow; ++x) {
            // The cast keeps the value modulo 256: row 1, byte 2 gives 64, while row 6, byte 3
            // gives 260 and is stored as 4.
            rows[y][x] = static_cast<std::uint8_t>(y * 37 + x * 11 + 5);
        }
    }
    return rows;
}

// The chunks in `before` go between IHDR and the image data in the order given, so a palette must
// be listed ahead of the tRNS and bKGD that depend on it.
Bytes Image(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colorType,
            const std::vector<std::pair<std::string, Bytes>>& before = {},
            std::vector<std::size_t> splits = {}, std::uint8_t interlace = 0) {
    const std::size_t rowBytes = RawRowBytes(w, depth, colorType);
    PngWriter png;
    png.Ihdr(w, h, depth, colorType, interlace);
    for (const auto& [type, data] : before) {
        png.Chunk(type, data);
    }
    std::uint32_t rows = h;
    if (interlace != 0) {
        rows = h * 2; // more than enough data for the passes; never decoded
    }
    // Filtered with every filter type in turn.
    const Bytes stream =
        Deflate(CycledScanlines(PatternRows(rows, rowBytes), FilterUnitOf(depth, colorType)));
    // Cuts are chosen without knowing the deflated length, so one past the end is pulled back to
    // it. `splits` is a by-value copy and can be changed here.
    for (std::size_t& cut : splits) {
        cut = cut < stream.size() ? cut : stream.size();
    }
    png.Idat(stream, splits);
    png.Iend();
    return png.bytes();
}

Bytes Palette(std::size_t entries) {
    Bytes plte;
    for (std::size_t i = 0; i < entries; ++i) {
        // Entry 1 is 40, 235, 7. The four entries used at most stay well inside a byte.
        plte.insert(plte.end(),
                    {static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(255 - i * 20),
                     static_cast<std::uint8_t>(i * 7)});
    }
    return plte;
}

} // namespace

std::vector<NamedFixture> SmallFixtures() {
    std::vector<NamedFixture> set;
    for (const std::uint8_t depth : {1, 2, 4, 8, 16}) {
        // Five pixels across make the rows at 1, 2 and 4 bits end inside a byte.
        set.push_back({"gray-" + std::to_string(depth) + "bit", Image(5, 3, depth, 0)});
    }
    set.push_back({"rgb-8bit", Image(3, 2, 8, 2)});
    set.push_back({"rgb-16bit-trns", Image(2, 2, 16, 2, {{"tRNS", Bytes(6, 0)}})});
    for (const std::uint8_t depth : {1, 2, 4, 8}) {
        // One bit can address just two entries, and a palette may not hold more than its depth can
        // address.
        const std::size_t entries = depth == 1 ? 2 : 4;
        set.push_back({"palette-" + std::to_string(depth) + "bit",
                       Image(6, 2, depth, 3, {{"PLTE", Palette(entries)}})});
    }
    // Two alpha values for three entries: the first is transparent, the second half so, and the
    // third stays opaque because tRNS may be shorter than the palette.
    set.push_back(
        {"palette-4bit-trns", Image(5, 2, 4, 3, {{"PLTE", Palette(3)}, {"tRNS", Bytes{0, 128}}})});
    set.push_back(
        {"palette-2bit-trns-bkgd",
         Image(4, 3, 2, 3, {{"PLTE", Palette(4)}, {"tRNS", Bytes{9}}, {"bKGD", Bytes{1}}})});
    set.push_back({"gray-alpha-8bit", Image(3, 3, 8, 4)});
    set.push_back({"gray-alpha-16bit", Image(2, 2, 16, 4)});
    set.push_back(
        {"rgba-8bit-split", Image(4, 4, 8, 6, {{"tEXt", Bytes{'a', 0, 'b'}}}, {1, 2, 9})});
    set.push_back({"rgba-16bit", Image(2, 3, 16, 6)});
    set.push_back({"gray-8bit-interlaced", Image(4, 4, 8, 0, {}, {}, 1)});
    set.push_back({"no-ihdr", PngWriter().Chunk("tEXt", Bytes{'k', 0}).Iend().bytes()});
    set.push_back({"signature-and-iend", PngWriter().Iend().bytes()});
    return set;
}

} // namespace orvane::test
