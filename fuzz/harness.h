// What the fuzz targets share: reading choices from the input, the size guard for headers that
// would make a legitimate but huge decode, invariants of a bitmap, drawing on a small software
// device, and the input layouts (so that the seed maker writes what the targets read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/records.h"
#include "chunks/chunk_store.h"
#include "image/cpng.h"

namespace orvane::fuzz {

/// Hands out the input's bytes in order; past the end every byte reads as 0.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte();
    std::uint16_t U16(); ///< big-endian
    std::uint32_t U32(); ///< big-endian
    /// The next `n` bytes, fewer when the input ends first.
    Bytes Take(std::size_t n);
    /// Everything not read yet.
    Bytes Rest();
    std::size_t Left() const noexcept { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

/// Decoded images are allowed at most this many pixels in the targets. A header may declare
/// hundreds of megabytes over a few bytes of stream, which the component then rightly
/// allocates; the targets skip such inputs so that the fuzzer's memory limit stays meaningful.
inline constexpr std::uint64_t kMaxFuzzPixels = std::uint64_t{1} << 20;

/// True when a header (Width and Height in native order) declares more pixels than the targets
/// allow for a decode.
bool IsTooLargeToDecode(const PNGHEADER& header);

/// True when a PNG file's first record is an IHDR whose image is decoded under `options` (an
/// interlaced one only with DecodeInterlaced) and too large to decode in a target (the rules
/// accept IHDR only as the first record).
bool FileDeclaresHugeImage(const Bytes& file, const LoadOptions& options);

/// Load options from one input byte: bit 0 DecodeInterlaced, bit 1 ColorKey, bits 2 and 3 which
/// limit is set (none, width, height, bitmap bytes) and bits 4 to 7 a value n for it (n x 8
/// pixels, n x 1024 bytes). 0 gives the defaults.
LoadOptions ReadLoadOptions(std::uint8_t byte);

/// Requires that a decoded bitmap is within the limits of `options`.
void RequireWithinLimits(const PNGBITMAP& bitmap, const LoadOptions& options);

/// Stops the process (a crash the fuzzer reports) when `holds` is false.
void Require(bool holds, const char* what);

/// Requires the shape that every bitmap the object can hold has: the empty bitmap, or a header
/// of 1, 4, 8, 24 or 32 bits whose rows fill Bits exactly and whose biClrUsed counts Palette.
void RequireWellFormed(const PNGBITMAP& bitmap);

/// A header either all zeros or with the fields a valid IHDR gives.
void RequireValidOrEmpty(const PNGHEADER& header);

/// Where and on what to draw, chosen by the input.
struct DrawPlan {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t deviceWidth = 16;
    std::int32_t deviceHeight = 16;
};

/// A plan from the next bytes: positions near the device (partly outside included), far away
/// and at the ends of the 32-bit range.
DrawPlan ReadDrawPlan(ByteReader& in);

/// Draws the object's bitmap on a new software device as planned, then requires that every
/// device object drawing made is gone again.
void DrawOnDevice(const cPNG& png, const DrawPlan& plan);

/// The same for a bitmap on its own (the decode target).
void DrawBitmapOnDevice(const PNGBITMAP& bitmap, const DrawPlan& plan);

// Input layouts.

/// Whole load: a 16-byte head (listener count, script length, draw plan, length of the second
/// file, load options as ReadLoadOptions reads them), the listener script, the second file, and
/// the rest as the file to load.
struct LoadInput {
    std::uint8_t listeners = 0;
    LoadOptions options;
    Bytes script;
    DrawPlan draw;
    Bytes secondFile;
    Bytes file;
};
LoadInput ParseLoadInput(const std::uint8_t* data, std::size_t size);
/// A load input that loads `file` with one listener that leaves every event alone.
Bytes MakeLoadInput(const Bytes& file, const Bytes& script = {}, const Bytes& secondFile = {},
                    std::uint8_t options = 0);

/// Decoding alone: 13 IHDR data bytes (width and height big-endian), a flag byte (bit 0: the
/// store holds IHDR1; bits 1 to 7: load options as ReadLoadOptions reads them), a draw plan, then
/// records: a type selector, a length mode, a data length (16 bits), for mode 2 a 32-bit ChkLength,
/// then the data. Mode 0: ChkLength is the data's size; mode 1: the size plus a signed byte that
/// follows; mode 2: the stated value.
struct DecodeInput {
    PNGHEADER header;
    bool storeHeader = false;
    LoadOptions options;
    DrawPlan draw;
    std::vector<PNGCHUNK> chunks;
};
DecodeInput ParseDecodeInput(const std::uint8_t* data, std::size_t size);
/// A decode input from a PNG file's records, every ChkLength matching its data.
Bytes MakeDecodeInput(const Bytes& pngFile, std::uint8_t options = 0);

/// The type a selector byte names ("IHDR", "PLTE", ... or four bytes read from the input).
std::string ChunkTypeFor(std::uint8_t selector, ByteReader& in);

} // namespace orvane::fuzz
