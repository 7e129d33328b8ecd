// The image data of a PNG file held in memory, for the benchmarks of the inflaters: each IDAT
// chunk's data where it lies in the file, and all of it joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/inflate_stream.h"

namespace orvane::bench {

struct IdatStream {
    std::vector<platform::InflatePiece> pieces;
    std::vector<std::uint8_t> joined;
};

/// The IDAT chunks of `file` (a PNG file's bytes) in order, up to the first chunk whose length
/// passes the file's end.
inline IdatStream ReadIdatStream(const std::vector<std::uint8_t>& file) {
    IdatStream s;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint8_t* p = file.data() + at;
        const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | p[3];
        if (length > file.size() - at - 12) {
            break;
        }
        if (std::memcmp(p + 4, "IDAT", 4) == 0) {
            s.pieces.push_back({p + 8, length});
            s.joined.insert(s.joined.end(), p + 8, p + 8 + length);
        }
        at += 12 + std::size_t{length};
    }
    return s;
}

} // namespace orvane::bench
