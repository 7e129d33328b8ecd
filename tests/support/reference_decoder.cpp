/*
 * Supplies the expected bitmap for a PNG and finds where two bitmaps part. ReferenceDecode carries
 * the options over to LibpngDecode and returns what that reports; the overload for a path reads
 * the file and passes its bytes on. BitmapDifference compares header, palette and pixel bytes in
 * that order and returns at the first mismatch, so each step can rely on the earlier ones having
 * matched.
 */
#include "support/reference_decoder.h"

#include <fstream>
#include <iterator>

#include "support/libpng_bitmap.h"

namespace orvane::test {

ReferenceImage ReferenceDecode(const Bytes& png, const ReferenceOptions& asked) {
    // Larger images are refused rather than decoded: the tests only use small ones.
    LibpngOptions options;
    options.ignoreCrcs = true;
    // The limit is 2^28 = 268435456 bytes, or 256 MiB.
    options.maxBitmapBytes = std::uint64_t{1} << 28;
    options.interlaced = asked.interlaced;
    options.colorKey = asked.colorKey;
    ReferenceImage result;
    result.decodable = LibpngDecode(png, options, result.bitmap, result.reason);
    return result;
}

ReferenceImage ReferenceDecode(const std::filesystem::path& path, const ReferenceOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // decodable keeps its default of false, so only the reason tells an unreadable file from a
        // rejected image.
        ReferenceImage result;
        result.reason = "cannot open " + path.string();
        return result;
    }
    // The extra parentheses keep this line from being parsed as a function declaration.
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReferenceDecode(data, options);
}

std::string BitmapDifference(const PNGBITMAP& expected, const PNGBITMAP& actual) {
    const BITMAPINFOHEADER& e = expected.Header;
    const BITMAPINFOHEADER& a = actual.Header;
    const auto field = [](const std::string& name, auto want, auto got) {
        return name + ": expected " + std::to_string(want) + ", got " + std::to_string(got);
    };
    // Both values are widened to 64 bits, so signed and unsigned fields of different sizes fit one
    // table.
    struct Field {
        const char* name;
        std::int64_t want;
        std::int64_t got;
    };
    const Field fields[] = {
        {"biSize", e.biSize, a.biSize},
        {"biWidth", e.biWidth, a.biWidth},
        {"biHeight", e.biHeight, a.biHeight},
        {"biPlanes", e.biPlanes, a.biPlanes},
        {"biBitCount", e.biBitCount, a.biBitCount},
        {"biCompression", e.biCompression, a.biCompression},
        {"biSizeImage", e.biSizeImage, a.biSizeImage},
        {"biXPelsPerMeter", e.biXPelsPerMeter, a.biXPelsPerMeter},
        {"biYPelsPerMeter", e.biYPelsPerMeter, a.biYPelsPerMeter},
        {"biClrUsed", e.biClrUsed, a.biClrUsed},
        {"biClrImportant", e.biClrImportant, a.biClrImportant},
    };
    for (const Field& f : fields) {
        if (f.want != f.got) {
            return field(f.name, f.want, f.got);
        }
    }

    // Sizes come first because the loop below indexes both palettes with one counter.
    if (expected.Palette.size() != actual.Palette.size()) {
        return field("palette entries", expected.Palette.size(), actual.Palette.size());
    }
    for (std::size_t i = 0; i < expected.Palette.size(); ++i) {
        const RGBQUAD& pe = expected.Palette[i];
        const RGBQUAD& pa = actual.Palette[i];
        if (pe.rgbBlue != pa.rgbBlue || pe.rgbGreen != pa.rgbGreen || pe.rgbRed != pa.rgbRed ||
            pe.rgbReserved != pa.rgbReserved) {
            const auto quad = [](const RGBQUAD& q) {
                return std::to_string(q.rgbBlue) + "," + std::to_string(q.rgbGreen) + "," +
                       std::to_string(q.rgbRed) + "," + std::to_string(q.rgbReserved);
            };
            return "palette entry " + std::to_string(i) + ": expected (" + quad(pe) + "), got (" +
                   quad(pa) + ")";
        }
    }

    if (expected.Bits.size() != actual.Bits.size()) {
        return field("bytes of Bits", expected.Bits.size(), actual.Bits.size());
    }
    const std::uint64_t usedBits =
        std::uint64_t{e.biBitCount} * static_cast<std::uint32_t>(e.biWidth);
    // Rows are padded to 32 bits: 10 pixels of 1 bit give (10 + 31) / 32 * 4 = 4 bytes.
    const std::uint64_t stride = (usedBits + 31) / 32 * 4;
    // In packed rows the bits of the last pixel byte beyond the width are not compared.
    const std::uint64_t partialByte = usedBits % 8 != 0 ? usedBits / 8 : stride;
    // For those 10 bits the partial byte is index 1 and the mask 0xC0, keeping the two leftmost
    // bits. When rows end on a whole byte, partialByte equals stride, which i % stride never
    // reaches, so the mask goes unused.
    const auto partialMask = static_cast<std::uint8_t>(0xFF << (8 - usedBits % 8));
    for (std::size_t i = 0; i < expected.Bits.size(); ++i) {
        std::uint8_t want = expected.Bits[i];
        std::uint8_t got = actual.Bits[i];
        // Testing stride first avoids a division by zero. Padding bytes after the partial one are
        // compared in full.
        if (stride != 0 && i % stride == partialByte) {
            want = static_cast<std::uint8_t>(want & partialMask);
            got = static_cast<std::uint8_t>(got & partialMask);
        }
        if (want != got) {
            const std::string where = stride == 0 ? "byte " + std::to_string(i)
                                                  : "stored row " + std::to_string(i / stride) +
                                                        " byte " + std::to_string(i % stride);
            // Prints the unmasked bytes, so these values may also differ in bits that were not
            // compared.
            return "Bits, " + where + ": expected " + std::to_string(expected.Bits[i]) + ", got " +
                   std::to_string(actual.Bits[i]);
        }
    }
    return {};
}

} // namespace orvane::test
