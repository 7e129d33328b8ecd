/*
 * Splits the two opening bytes of a zlib stream into their fields and reports those that PNG does
 * not allow. Reading does not reject anything: odd values are stored as found, and
 * ZlibHeaderProblems judges them afterwards.
 */
#include "tools/validate/zlib_header.h"

namespace orvane::tool::validate {

ZlibHeader ReadZlibHeader(std::uint8_t cmf, std::uint8_t flg) {
    ZlibHeader header;
    header.method = cmf & 0x0F;
    header.windowCode = cmf >> 4;
    // Code 7 gives 1 << 15 = 32768 bytes; a code over 7 is not a valid window and gives 0.
    header.window = header.windowCode <= 7 ? 1u << (header.windowCode + 8) : 0;
    header.level = flg >> 6;
    header.dictionary = (flg & 0x20) != 0;
    // For example 0x78 0x9C is 120 * 256 + 156 = 30876 = 31 * 996, so it passes.
    header.checkValid = (cmf * 256 + flg) % 31 == 0;
    return header;
}

const char* LevelName(std::uint8_t level) {
    static const char* const kNames[] = {"fastest", "fast", "default", "maximum"};
    // The mask keeps the index within the four names whatever the caller passes.
    return kNames[level & 3];
}

// The tests are independent, so one header can give several problems.
Problems ZlibHeaderProblems(const ZlibHeader& header, const std::string& prefix) {
    Problems problems;
    if (header.method != 8) {
        problems.push_back(
            {prefix + "-zlib-method",
             "zlib compression method " + std::to_string(header.method) + " is not 8 (deflate)"});
    }
    if (header.windowCode > 7) {
        problems.push_back({prefix + "-zlib-window", "zlib window code " +
                                                         std::to_string(header.windowCode) +
                                                         " is over 7 (a 32 KiB window)"});
    }
    if (!header.checkValid) {
        problems.push_back({prefix + "-zlib-check", "the zlib header's check bits are wrong"});
    }
    if (header.dictionary) {
        problems.push_back(
            {prefix + "-zlib-dictionary", "the zlib stream asks for a preset dictionary"});
    }
    return problems;
}

} // namespace orvane::tool::validate
