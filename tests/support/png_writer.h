// A small PNG writer for test fixtures: the signature, chunk records with any length field, type
// and CRC, and zlib streams split over IDAT chunks at any byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/records.h"

namespace orvane::test {

/// The 13 data bytes of an IHDR chunk.
Bytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
               std::uint8_t colorType, std::uint8_t interlace = 0, std::uint8_t compression = 0,
               std::uint8_t filter = 0);

/// A header record of the given size and format (compression, filter and interlace 0), in
/// native byte order as a validated header holds it.
PNGHEADER Header(std::int32_t width, std::int32_t height, std::uint8_t bitDepth,
                 std::uint8_t colorType);

/// Samples per pixel of a colour type (1 for grey, palette and types that do not exist).
std::uint32_t Channels(std::uint8_t colorType);

/// Bytes of one raw row (without its filter-type byte) of `width` pixels.
std::size_t RawRowBytes(std::uint32_t width, std::uint8_t bitDepth, std::uint8_t colorType);

/// The filter unit: bytes of one pixel, at least 1.
std::size_t FilterUnitOf(std::uint8_t bitDepth, std::uint8_t colorType);

/// A zlib stream of `raw` (compress2 at the given level).
Bytes Deflate(const Bytes& raw, int level = 6);

/// The scanlines of raw rows, each filtered with `filterType` against the row above it (zeros
/// above the first) and prefixed with that type byte. `unit` is the byte distance to the same
/// sample of the previous pixel: the bytes of one pixel, at least 1. Types 0 to 4 are the PNG
/// filters; any other type byte is written before the row as it is, for a stream that should
/// not decode.
Bytes Scanlines(const std::vector<Bytes>& rows, std::uint8_t filterType = 0, std::size_t unit = 1);

/// The same with every filter type in turn: row i is filtered with type (first + i) mod 5.
Bytes CycledScanlines(const std::vector<Bytes>& rows, std::size_t unit, std::size_t first = 0);

/// The CRC-32 of a chunk's type and data, as PNG computes it.
std::uint32_t ChunkCrc(const std::string& type, const Bytes& data);

class PngWriter {
public:
    /// Starts with the PNG signature unless told otherwise.
    explicit PngWriter(bool signature = true);

    /// A chunk record. The length field defaults to the data's size and the CRC to the correct
    /// one; either can be given to make a broken record.
    PngWriter& Chunk(const std::string& type, const Bytes& data = {},
                     std::optional<std::uint32_t> lengthField = std::nullopt,
                     std::optional<std::uint32_t> crc = std::nullopt);

    PngWriter& Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                    std::uint8_t colorType, std::uint8_t interlace = 0);

    /// The stream as IDAT chunks, cut before each offset in `splits` (ascending, within it).
    PngWriter& Idat(const Bytes& stream, const std::vector<std::size_t>& splits = {});

    PngWriter& Iend();

    /// Raw bytes appended as they are.
    PngWriter& Raw(const Bytes& bytes);

    const Bytes& bytes() const noexcept { return bytes_; }

    /// Writes the bytes to the path and returns it.
    std::filesystem::path WriteTo(const std::filesystem::path& path) const;

private:
    Bytes bytes_;
};

/// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    /// Writes the bytes to a file of that name in the folder and returns its path as a string.
    std::string Write(const std::string& name, const Bytes& bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace orvane::test
