/*
 * Gathers a PNG's compressed image data into one buffer, works out how many bytes it should
 * inflate to, and inflates it in a single call to zlib, libdeflate or ISA-L, without unfiltering
 * or converting rows. ReadFloorInput fills the FloorInput that InflateFloor then reads. The caller
 * sizes `output` beforehand: each inflater treats its present size as the capacity and never grows
 * it.
 */
#include <cstring>
#include <memory>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include "bench/peers.h"
#include "decode/adam7.h"

namespace orvane::bench {

namespace {

std::uint32_t BigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

bool ZlibFloor(const FloorInput& input, Bytes& output) {
    // Goes in as the capacity of `output` and comes back as the bytes written.
    uLongf produced = static_cast<uLongf>(output.size());
    return ::uncompress(output.data(), &produced, input.joined.data(),
                        static_cast<uLong>(input.joined.size())) == Z_OK;
}

bool LibdeflateFloor(const FloorInput& input, Bytes& output) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (d == nullptr) {
        return false;
    }
    std::size_t produced = 0;
    // Passing `produced` lets a stream that ends before `output` is full count as success.
    const libdeflate_result result = libdeflate_zlib_decompress(
        d, input.joined.data(), input.joined.size(), output.data(), output.size(), &produced);
    libdeflate_free_decompressor(d);
    return result == LIBDEFLATE_SUCCESS;
}

bool IsalFloor(const FloorInput& input, Bytes& output) {
    const auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    // Makes ISA-L parse the zlib header and check the trailing checksum instead of expecting raw
    // deflate data.
    state->crc_flag = ISAL_ZLIB;
    state->next_in = const_cast<std::uint8_t*>(input.joined.data());
    state->avail_in = static_cast<std::uint32_t>(input.joined.size());
    state->next_out = output.data();
    state->avail_out = static_cast<std::uint32_t>(output.size());
    // ISA-L also returns ISAL_DECOMP_OK when input runs out or the output fills, so only the
    // finished state shows that the stream ended.
    return isal_inflate(state.get()) == ISAL_DECOMP_OK && state->block_state == ISAL_BLOCK_FINISH;
}

} // namespace

bool ReadFloorInput(const Bytes& png, FloorInput& out) {
    // Clears what an earlier call left, since IDAT data is appended below.
    out = FloorInput{};
    bool haveHeader = false;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = BigEndian(&png[at]);
        const std::uint8_t* type = &png[at + 4];
        // The loop condition guarantees the 12 bytes of length, type and CRC, so this subtraction
        // cannot wrap.
        if (length > png.size() - at - 12) {
            return false;
        }
        const std::uint8_t* data = &png[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            const std::uint64_t width = BigEndian(data);
            const std::uint64_t height = BigEndian(data + 4);
            const int depth = data[8];
            const int colorType = data[9];
            // Indexed by colour type; the zeros at 1 and 5 mark types that are refused below.
            static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
            const int channels = colorType <= 6 ? kChannels[colorType] : 0;
            if (data[12] > 1 || channels == 0) {
                return false;
            }
            const auto bits = static_cast<std::uint32_t>(channels * depth);
            // A 10-pixel row of 8-bit RGB takes (10 x 24 + 7) / 8 = 30 bytes; with 4 rows and no
            // interlacing, `rows` is 120 and `expected` 31 x 4 = 124, one filter byte being added
            // per row.
            const std::uint64_t rowBytes = (width * bits + 7) / 8;
            out.interlaced = data[12] == 1;
            out.rows = static_cast<std::size_t>(rowBytes * height);
            std::uint64_t passes = 0;
            if (out.interlaced) {
                PNGHEADER h;
                h.Width = static_cast<std::int32_t>(width);
                h.Height = static_cast<std::int32_t>(height);
                h.BitDepth = static_cast<std::uint8_t>(depth);
                h.ColorType = static_cast<std::uint8_t>(colorType);
                const std::optional<InterlacedLayout> layout = Adam7Layout(h);
                if (!layout) {
                    return false;
                }
                // Interlaced data holds separate passes, so its size comes from the layout and not
                // from the full-width rows.
                passes = layout->size;
            }
            out.expected =
                static_cast<std::size_t>(out.interlaced ? passes : (rowBytes + 1) * height);
            haveHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // One zlib stream may be split across IDAT chunks at any byte, and the inflaters here
            // take it whole.
            out.joined.insert(out.joined.end(), data, data + length);
        }
        at += 12 + std::size_t{length};
    }
    return haveHeader && !out.joined.empty();
}

const char* FloorName(Floor floor) {
    switch (floor) {
    case Floor::Zlib:
        return "zlib";
    case Floor::Libdeflate:
        return "libdeflate";
    default:
        return "ISA-L";
    }
}

bool InflateFloor(Floor floor, const FloorInput& input, Bytes& output) {
    switch (floor) {
    case Floor::Zlib:
        return ZlibFloor(input, output);
    case Floor::Libdeflate:
        return LibdeflateFloor(input, output);
    default:
        return IsalFloor(input, output);
    }
}

} // namespace orvane::bench
