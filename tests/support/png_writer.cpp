#include "support/png_writer.h"

#include <fstream>
#include <stdexcept>

#include <stdlib.h>
#include <zlib.h>

namespace orvane::test {

namespace {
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

Bytes Deflate(const Bytes& raw, int level) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

Bytes Scanlines(const std::vector<Bytes>& rows, std::uint8_t filterType) {
    Bytes out;
    for (const Bytes& row : rows) {
        out.push_back(filterType);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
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
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
    PngWriter writer(false);
    writer.Raw(bytes);
    return writer.WriteTo(path_ / name).string();
}

} // namespace orvane::test
