/*
 * Turns the data of an IHDR chunk into a header in two steps. ParseHeader copies the fields with
 * their bytes still in file order, and FindHeaderFault then swaps the sizes in place and tests the
 * fields. The second step must run exactly once per parsed header, since another swap would undo
 * the first.
 */
#include "chunks/header.h"

#include "base/geometry.h"
#include "chunks/chunk_reader.h"

namespace orvane {

namespace {

// Four bytes as they lie in memory on a little-endian machine: the file's big-endian field
// before SwapLong turns it around.
std::int32_t AsStored(std::span<const std::uint8_t> data, std::size_t at) {
    // Width 800 lies in the file as 00 00 03 20 and comes out as 0x20030000 until it is swapped.
    const std::uint32_t v = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                            std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
    return static_cast<std::int32_t>(v);
}

} // namespace

PNGHEADER ParseHeader(const ChunkView& chunk) {
    PNGHEADER h;
    // Short data leaves the sizes at 0, which FindHeaderFault reports as Size.
    if (chunk.ChkData.size() < 13) {
        return h;
    }
    const std::span<const std::uint8_t> d = chunk.ChkData;
    h.Width = AsStored(d, 0);
    h.Height = AsStored(d, 4);
    h.BitDepth = d[8];
    h.ColorType = d[9];
    h.Compression = d[10];
    h.Filter = d[11];
    h.Interlace = d[12];
    return h;
}

HeaderFault FindHeaderFault(PNGHEADER& header) {
    header.Width = SwapLong(header.Width);
    header.Height = SwapLong(header.Height);
    // The sizes are signed, so a file value of 0x80000000 or more is negative here and fails too.
    if (header.Width < 1 || header.Height < 1) {
        return HeaderFault::Size;
    }
    if (!IsAllowedBitDepth(header.ColorType, header.BitDepth)) {
        return HeaderFault::BitDepth;
    }
    if (header.Compression != 0) {
        return HeaderFault::Compression;
    }
    if (header.Filter != 0) {
        return HeaderFault::Filter;
    }
    return header.Interlace == 0 || header.Interlace == 1 ? HeaderFault::None
                                                          : HeaderFault::Interlace;
}

bool IsValidHeader(PNGHEADER& header) {
    return FindHeaderFault(header) == HeaderFault::None;
}

PNGBITMAP ClearBitmap() {
    return PNGBITMAP{};
}

} // namespace orvane
