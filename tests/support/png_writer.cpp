/*
 * Builds PNG byte streams in memory, correct or deliberately broken, and puts them on disk for
 * tests. Raw rows go through Scanlines or CycledScanlines to gain their filter bytes, Deflate
 * turns the result into a zlib stream, and PngWriter::Idat cuts that stream into chunks. Ihdr,
 * Idat and Iend go through Chunk, which appends to bytes_, so the order of calls is the order in
 * the file and nothing checks it. TempDir supplies a folder that lives as long as the object.
 */
#include "support/png_writer.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>
#include <zlib.h>

namespace orvane::test {

namespace {
// Most significant byte first, as PNG stores its integers; each cast keeps the low 8 bits, so
// 0x01020304 is appended as 1, 2, 3, 4.
void PutBE32(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
} // namespace

Bytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
               std::uint8_t colorType, std::uint8_t interlace, std::uint8_t compression,
               std::uint8_t filter) {
    Bytes d;
    PutBE32(d, width);
    PutBE32(d, height);
    // The chunk holds compression and filter before interlace, while the parameter list has
    // interlace first of the three.
    d.insert(d.end(), {bitDepth, colorType, compression, filter, interlace});
    return d;
}

PNGHEADER Header(std::int32_t width, std::int32_t height, std::uint8_t bitDepth,
                 std::uint8_t colorType) {
    PNGHEADER h;
    h.Width = width;
    h.Height = height;
    h.BitDepth = bitDepth;
    h.ColorType = colorType;
    return h;
}

std::uint32_t Channels(std::uint8_t colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

std::size_t RawRowBytes(std::uint32_t width, std::uint8_t bitDepth, std::uint8_t colorType) {
    // Rounds up to whole bytes: 5 pixels of 1-bit grey give (5 + 7) / 8 = 1, 3 pixels of 8-bit RGB
    // give (72 + 7) / 8 = 9.
    return (std::size_t{width} * Channels(colorType) * bitDepth + 7) / 8;
}

std::size_t FilterUnitOf(std::uint8_t bitDepth, std::uint8_t colorType) {
    const std::size_t bits = std::size_t{Channels(colorType)} * bitDepth;
    return bits >= 8 ? bits / 8 : 1;
}

Bytes Deflate(const Bytes& raw, int level) {
    // The worst-case size for this input; size goes into compress2 as the capacity and comes back
    // as the length written, hence the trim below.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

namespace {

// Picks whichever of a, b and c lies nearest to a + b - c, ties going to a, then b. With 10, 20
// and 12, p is 18, the distances are 8, 2 and 6, and b wins.
std::uint8_t PaethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Appends `type` and `row` filtered with it against `prior` (as long as `row`).
void PutFiltered(Bytes& out, std::uint8_t type, const Bytes& row, const Bytes& prior,
                 std::size_t unit) {
    out.push_back(type);
    for (std::size_t x = 0; x < row.size(); ++x) {
        const int a = x >= unit ? row[x - unit] : 0;
        const int b = prior[x];
        const int c = x >= unit ? prior[x - unit] : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            // Summed in int, so the ninth bit survives: 200 and 101 give 150.
            predicted = (a + b) / 2;
            break;
        case 4:
            predicted = PaethPredictor(a, b, c);
            break;
        default:
            break;
        }
        // Taken modulo 256, which a decoder undoes by adding: 5 predicted as 10 is stored as 251.
        out.push_back(static_cast<std::uint8_t>(row[x] - predicted));
    }
}

// Predicts from the unfiltered row above, since that is what a decoder has restored by then;
// typeOfRow maps a row index to its filter type.
template <typename TypeOfRow>
Bytes FilterRows(const std::vector<Bytes>& rows, std::size_t unit, TypeOfRow typeOfRow) {
    Bytes out;
    Bytes prior;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Makes the zeros above the first row, and keeps prior as long as the row when lengths
        // differ, which PutFiltered relies on when it indexes both.
        prior.resize(rows[i].size(), 0);
        PutFiltered(out, typeOfRow(i), rows[i], prior, unit == 0 ? 1 : unit);
        prior = rows[i];
    }
    return out;
}

} // namespace

Bytes Scanlines(const std::vector<Bytes>& rows, std::uint8_t filterType, std::size_t unit) {
    return FilterRows(rows, unit, [&](std::size_t) { return filterType; });
}

Bytes CycledScanlines(const std::vector<Bytes>& rows, std::size_t unit, std::size_t first) {
    return FilterRows(rows, unit,
                      [&](std::size_t i) { return static_cast<std::uint8_t>((first + i) % 5); });
}

std::uint32_t ChunkCrc(const std::string& type, const Bytes& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
    // zlib's crc32 answers 0 for a null buffer, which an empty vector may hand it.
    if (!data.empty()) {
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    return static_cast<std::uint32_t>(crc);
}

PngWriter::PngWriter(bool signature) {
    if (signature) {
        bytes_ = {137, 80, 78, 71, 13, 10, 26, 10};
    }
}

PngWriter& PngWriter::Chunk(const std::string& type, const Bytes& data,
                            std::optional<std::uint32_t> lengthField,
                            std::optional<std::uint32_t> crc) {
    // Only the field changes: all of data is still written, and the default CRC below covers the
    // real data whatever length is claimed.
    PutBE32(bytes_, lengthField.value_or(static_cast<std::uint32_t>(data.size())));
    bytes_.insert(bytes_.end(), type.begin(), type.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    PutBE32(bytes_, crc.value_or(ChunkCrc(type, data)));
    return *this;
}

PngWriter& PngWriter::Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                           std::uint8_t colorType, std::uint8_t interlace) {
    return Chunk("IHDR", IhdrData(width, height, bitDepth, colorType, interlace));
}

PngWriter& PngWriter::Idat(const Bytes& stream, const std::vector<std::size_t>& splits) {
    std::size_t begin = 0;
    for (const std::size_t cut : splits) {
        // Splits {2, 5} of a 9-byte stream give chunks of 2, 3 and 4 bytes; a repeated offset
        // gives an empty chunk.
        Chunk("IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(begin),
                            stream.begin() + static_cast<std::ptrdiff_t>(cut)));
        begin = cut;
    }
    return Chunk("IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(begin), stream.end()));
}

PngWriter& PngWriter::Iend() {
    return Chunk("IEND");
}

PngWriter& PngWriter::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::filesystem::path PngWriter::WriteTo(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    // A file that did not open fails the write too, so one test covers both.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the
    // folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, file system errors are not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
    PngWriter writer(false);
    writer.Raw(bytes);
    return writer.WriteTo(path_ / name).string();
}

} // namespace orvane::test
