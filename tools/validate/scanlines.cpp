/*
 * Works out how many bytes of scanlines the header's size, depth and interlacing call for, then
 * walks the inflated data against that layout. ScanlineCheck builds the layout once, Consume moves
 * a cursor of pass, row and byte over pieces that may be cut anywhere, and Finish turns the
 * tallies into problems. The cursor is kept between calls, so the pieces must come in stream
 * order, with Finish after the last.
 */
#include "tools/validate/scanlines.h"

#include <algorithm>

#include "decode/adam7.h"

namespace orvane::tool::validate {

namespace {

// Rounds the row's bits up to whole bytes and adds one for the filter-type byte: 10 pixels of one
// 1-bit channel take (10 + 7) / 8 = 2 bytes, so 3 in all.
std::uint64_t ScanlineBytes(std::uint64_t width, const ImageFacts& facts) {
    const std::uint64_t bits = width * ChannelsOf(facts.colorType) * facts.bitDepth;
    return (bits + 7) / 8 + 1;
}

} // namespace

std::vector<PassRows> ScanlineLayout(const ImageFacts& facts) {
    std::vector<PassRows> layout;
    if (facts.interlace == 0) {
        layout.push_back({facts.height, ScanlineBytes(facts.width, facts)});
        return layout;
    }
    for (const Adam7Pass& pass : kAdam7Passes) {
        // A small image has no pixels in some passes. They must be left out: Consume leaves a pass
        // when the incremented row count equals its rows, which zero rows would not meet.
        if (facts.width <= pass.x0 || facts.height <= pass.y0) {
            continue;
        }
        // Rounds up, so a partial step still counts: width 5 with x0 4 and dx 8 gives (5 - 4 + 7)
        // / 8 = 1.
        const std::uint64_t w = (facts.width - pass.x0 + pass.dx - 1) / pass.dx;
        const std::uint64_t h = (facts.height - pass.y0 + pass.dy - 1) / pass.dy;
        layout.push_back({h, ScanlineBytes(w, facts)});
    }
    return layout;
}

std::uint64_t ExpectedImageBytes(const std::vector<PassRows>& layout) {
    std::uint64_t total = 0;
    for (const PassRows& pass : layout) {
        total += pass.rows * pass.scanline;
    }
    return total;
}

std::uint64_t RawImageBytes(const ImageFacts& facts) {
    return std::uint64_t{facts.height} * (ScanlineBytes(facts.width, facts) - 1);
}

ScanlineCheck::ScanlineCheck(const ImageFacts& facts)
    : layout_(ScanlineLayout(facts)), expected_(ExpectedImageBytes(layout_)) {}

void ScanlineCheck::Consume(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size && pass_ < layout_.size()) {
        const PassRows& pass = layout_[pass_];
        if (inRow_ == 0) {
            if (data[at] > 4) {
                if (badFilters_ == 0) {
                    firstBadRow_ = rowIndex_;
                    firstBadType_ = data[at];
                }
                ++badFilters_;
            }
        }
        const std::uint64_t take = std::min<std::uint64_t>(pass.scanline - inRow_, size - at);
        inRow_ += take;
        at += static_cast<std::size_t>(take);
        if (inRow_ == pass.scanline) {
            inRow_ = 0;
            ++rowIndex_;
            if (++row_ == pass.rows) {
                row_ = 0;
                ++pass_;
            }
        }
    }
    // Counts the bytes past the last pass too, which the loop does not walk; Finish needs them to
    // tell that there is too much data.
    seen_ += size;
}

Problems ScanlineCheck::Finish() const {
    Problems problems;
    if (badFilters_ > 0) {
        problems.push_back(
            {"idat-filter-type",
             "scanline " + std::to_string(firstBadRow_ + 1) + " has filter type " +
                 std::to_string(firstBadType_) + ", over 4" +
                 (badFilters_ > 1 ? " (" + std::to_string(badFilters_) + " scanlines have one)"
                                  : std::string())});
    }
    if (seen_ < expected_) {
        problems.push_back(
            {"idat-too-short", "not enough image data: it inflates to " + std::to_string(seen_) +
                                   " bytes, the header asks for " + std::to_string(expected_)});
    } else if (seen_ > expected_) {
        problems.push_back(
            {"idat-too-long", "too much image data: it inflates to " + std::to_string(seen_) +
                                  " bytes, the header asks for " + std::to_string(expected_)});
    }
    return problems;
}

} // namespace orvane::tool::validate
