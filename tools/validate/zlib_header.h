// The two bytes that open a zlib stream: the compression method, the window size, the level the
// compressor claims, and the checks PNG adds (deflate, a window of at most 32 KiB, no preset
// dictionary).
#pragma once

#include <cstdint>
#include <string>

#include "tools/validate/finding.h"

namespace orvane::tool::validate {

struct ZlibHeader {
    std::uint8_t method = 0;     ///< 8 for deflate
    std::uint32_t window = 0;    ///< bytes of the window: 2^(CINFO + 8)
    std::uint8_t level = 0;      ///< FLEVEL: 0 fastest, 1 fast, 2 default, 3 maximum
    bool dictionary = false;     ///< FDICT: a preset dictionary is asked for
    bool checkValid = false;     ///< the two bytes are a multiple of 31
    std::uint8_t windowCode = 0; ///< CINFO as stored
};

ZlibHeader ReadZlibHeader(std::uint8_t cmf, std::uint8_t flg);

/// "fastest", "fast", "default", "maximum".
const char* LevelName(std::uint8_t level);

/// What PNG does not allow in the header, under codes "PREFIX-zlib-...".
Problems ZlibHeaderProblems(const ZlibHeader& header, const std::string& prefix);

} // namespace orvane::tool::validate
