/*
 * Checks names and keywords against the limits PNG sets for them, tests text for well-formed
 * UTF-8, and converts Latin-1 to UTF-8. The chunk readers run KeywordProblems on the raw Latin-1
 * bytes and convert afterwards, because the limits count bytes before conversion.
 */
#include "tools/validate/keyword.h"

#include <cstdint>

namespace orvane::tool::validate {

namespace {

// Leaves out the control codes, 127 to 159, and the no-break space at 160.
bool IsPrintableLatin1(std::uint8_t c) {
    return (c >= 32 && c <= 126) || c >= 161;
}

} // namespace

Problems KeywordProblems(const std::string& keyword, const std::string& type) {
    Problems problems;
    // Returns early because front() and back() below need at least one character.
    if (keyword.empty()) {
        problems.push_back({"keyword-empty", "the " + type + " keyword is empty"});
        return problems;
    }
    if (keyword.size() > 79) {
        problems.push_back({"keyword-length", "the " + type + " keyword is " +
                                                  std::to_string(keyword.size()) +
                                                  " bytes long, over 79"});
    }
    for (const char c : keyword) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (!IsPrintableLatin1(byte)) {
            problems.push_back({"keyword-character",
                                "the " + type + " keyword holds the character " +
                                    std::to_string(byte) + ", which is not printable Latin-1"});
            // One bad character is enough; a binary name would otherwise fill the report.
            break;
        }
    }
    if (keyword.front() == ' ' || keyword.back() == ' ') {
        problems.push_back(
            {"keyword-space", "the " + type + " keyword begins or ends with a space"});
    } else if (keyword.find("  ") != std::string::npos) {
        problems.push_back({"keyword-space", "the " + type + " keyword has two spaces in a row"});
    }
    return problems;
}

// Decodes each sequence to its code point, because the byte patterns alone do not rule out every
// bad form.
bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        std::size_t extra = 0;
        std::uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra and must lie inside the text.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = value << 6 | (next & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past U+10FFFF. E0 80 80 decodes to 0 and
        // fails, while E2 82 AC gives 0x20AC and passes. Two-byte overlongs are already excluded
        // by starting at C2.
        if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace orvane::tool::validate

namespace orvane::tool::validate {

std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Latin-1 values equal their code points, so two bytes suffice: E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | byte >> 6));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

} // namespace orvane::tool::validate
