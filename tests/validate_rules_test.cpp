// The validator's rules as plain functions: the scanline layout against the decoder's own
// interlace geometry, the scanline count fed in any pieces, the zlib header and UTF-8.
#include <gtest/gtest.h>

#include "decode/adam7.h"
#include "support/png_writer.h"
#include "tools/validate/keyword.h"
#include "tools/validate/scanlines.h"
#include "tools/validate/zlib_header.h"

namespace orvane {
namespace {

using namespace tool::validate;

ImageFacts Facts(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                 std::uint8_t colorType, std::uint8_t interlace) {
    ImageFacts facts;
    facts.hasHeader = true;
    facts.width = width;
    facts.height = height;
    facts.bitDepth = depth;
    facts.colorType = colorType;
    facts.interlace = interlace;
    return facts;
}

// The validator counts the bytes of the seven passes in 64 bits on its own; for every size the
// decoder handles, the count is the decoder's.
TEST(ValidateRules, InterlacedLayoutIsTheDecodersOwn) {
    for (std::uint32_t w = 1; w <= 17; ++w) {
        for (std::uint32_t h = 1; h <= 17; ++h) {
            for (const auto& [depth, type] : {std::pair<int, int>{1, 0}, {4, 3}, {8, 2}, {16, 6}}) {
                const auto d = static_cast<std::uint8_t>(depth);
                const auto t = static_cast<std::uint8_t>(type);
                const auto layout = Adam7Layout(
                    test::Header(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), d, t));
                ASSERT_TRUE(layout);
                EXPECT_EQ(ExpectedImageBytes(ScanlineLayout(Facts(w, h, d, t, 1))), layout->size)
                    << w << "x" << h << " depth " << depth << " type " << type;
            }
        }
    }
    // Sizes the decoder refuses are still counted, without wrapping.
    EXPECT_EQ(ExpectedImageBytes(ScanlineLayout(Facts(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 0))),
              std::uint64_t{0x7FFFFFFF} * (std::uint64_t{0x7FFFFFFF} * 8 + 1));
}

Problems CheckInPieces(const ImageFacts& facts, const Bytes& data, std::size_t piece) {
    ScanlineCheck check(facts);
    for (std::size_t at = 0; at < data.size(); at += piece) {
        check.Consume(data.data() + at, std::min(piece, data.size() - at));
    }
    return check.Finish();
}

// Three rows of 3 x 1 grey: the second row's filter type is 7 and the last row is cut short.
// Whatever the pieces the inflater hands over, the same findings.
TEST(ValidateRules, ScanlinesInAnyPieces) {
    const ImageFacts facts = Facts(3, 3, 8, 0, 0);
    const Bytes data = {0, 1, 2, 3, 7, 1, 2, 3, 4, 1};
    for (std::size_t piece = 1; piece <= data.size(); ++piece) {
        const Problems problems = CheckInPieces(facts, data, piece);
        ASSERT_EQ(problems.size(), 2u) << piece;
        EXPECT_EQ(problems[0].code, "idat-filter-type");
        EXPECT_EQ(problems[0].message, "scanline 2 has filter type 7, over 4");
        EXPECT_EQ(problems[1].code, "idat-too-short");
        EXPECT_EQ(problems[1].message,
                  "not enough image data: it inflates to 10 bytes, the header asks for 12");
    }
    // A filter byte of 4 is the last valid one; bytes past the last row are too many.
    const Problems extra = CheckInPieces(facts, {0, 1, 2, 3, 4, 1, 2, 3, 1, 1, 2, 3, 9}, 5);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].code, "idat-too-long");
}

TEST(ValidateRules, ZlibHeader) {
    struct Case {
        std::uint8_t cmf, flg;
        std::uint32_t window;
        const char* level;
        const char* problem; ///< the first problem's code, or ""
    };
    const Case cases[] = {
        {0x78, 0x9C, 32768, "default", ""},
        {0x78, 0x01, 32768, "fastest", ""},
        {0x78, 0xDA, 32768, "maximum", ""},
        {0x08, 0x1D, 256, "fastest", ""},
        {0x88, 0x1C, 0, "fastest", "idat-zlib-window"}, // a window code of 8
        {0x79, 0x9C, 32768, "default", "idat-zlib-method"},
        {0x78, 0x9D, 32768, "default", "idat-zlib-check"},
        {0x78, 0xBB, 32768, "default", "idat-zlib-dictionary"},
    };
    for (const Case& c : cases) {
        const ZlibHeader header = ReadZlibHeader(c.cmf, c.flg);
        EXPECT_EQ(header.window, c.window) << int{c.cmf};
        EXPECT_STREQ(LevelName(header.level), c.level) << int{c.flg};
        const Problems problems = ZlibHeaderProblems(header, "idat");
        EXPECT_EQ(problems.empty() ? std::string() : problems.front().code, c.problem)
            << int{c.cmf} << " " << int{c.flg};
    }
}

TEST(ValidateRules, Utf8) {
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},             // cut short
        {"\xE2\x82", false},         // cut short
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xFF", false},
        {"a\x80", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsUtf8(text), valid) << text;
    }
}

} // namespace
} // namespace orvane
