// The decoders the benchmark sets beside Orvane, each reading a PNG file into a bottom-up bitmap,
// and the inflate floors. Benchmark-only: libpng and libspng are linked here and nowhere else.
#pragma once

#include <cstdint>
#include <string>

#include "base/records.h"

namespace orvane::bench {

/// A decoded image as a peer leaves it: `height` rows of `stride` bytes, bottom row first.
struct PeerImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    int bitsPerPixel = 0;
    BitmapBytes bits;
    std::string format; ///< what the rows hold, for the report
    std::string error;  ///< why the decode failed, when it did
};

/// libpng with the conversions that give Orvane's bitmap exactly (tests/support/libpng_bitmap.h:
/// palette indices and packed 1- and 4-bit grey kept, 2-bit samples widened to bytes, 16-bit
/// samples cut to their high byte, RGB to BGR, tRNS to alpha for palette images only; rows
/// bottom-up at 4-byte strides). Reads the file itself; CRCs are checked as libpng does by
/// default. False when libpng refuses the file, and for an interlaced file unless `interlaced`,
/// which decodes it through libpng's interlace handling into the same bitmap.
bool DecodeWithLibpng(const std::string& path, PeerImage& out, bool interlaced = false);

/// Writes the image of the PNG file `from` to `to` again with libpng, Adam7-interlaced: the same
/// header otherwise, its PLTE and tRNS, libpng's default filters and compression. False, with
/// `error` set, when libpng cannot read or write it.
bool WriteInterlacedCopy(const std::string& from, const std::string& to, std::string& error);

/// libspng, as close to that bitmap as its output formats allow: rows are written bottom-up at
/// 4-byte strides as they are decoded; RGB and RGBA stay in red-green-blue order (it has no
/// blue-first format) and their 16-bit samples become 8-bit through its own conversion; grey
/// images and palette images without tRNS keep their stored samples (2-bit ones packed, 16-bit
/// grey ones 16-bit: it has no 8-bit grey output for them); palette images with tRNS become
/// RGBA. False when libspng refuses the file.
bool DecodeWithLibspng(const std::string& path, PeerImage& out);

/// The zlib stream of a PNG file's IDAT chunks joined, and the size its scanlines inflate to.
struct FloorInput {
    Bytes joined;
    std::size_t expected = 0;
    bool interlaced = false;
    std::size_t rows = 0; ///< bytes of the image's rows without filter bytes (of all passes' rows
                          ///< placed together, for an interlaced image)
};

/// Collects the IDAT data of the PNG bytes and computes the inflated size from IHDR (all seven
/// passes' scanlines for an interlaced image). False for a file without IHDR or IDAT.
bool ReadFloorInput(const Bytes& png, FloorInput& out);

/// The inflaters whose speed alone bounds a load built on them.
enum class Floor { Zlib, Libdeflate, Isal };
inline constexpr int kFloors = 3;

const char* FloorName(Floor floor);

/// The joined data inflated in one call into `output` (of exactly the expected size): zlib's
/// uncompress, libdeflate's zlib_decompress, or ISA-L's isal_inflate with its zlib wrapper. True
/// when the inflater reports a complete stream.
bool InflateFloor(Floor floor, const FloorInput& input, Bytes& output);

} // namespace orvane::bench
