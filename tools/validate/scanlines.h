// The inflated image data against what the header asks for: the number of bytes of every
// scanline of every pass, and a filter-type byte of 0 to 4 at the start of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/validate/finding.h"
#include "tools/validate/image_facts.h"

namespace orvane::tool::validate {

/// The scanlines of one pass (the whole image when not interlaced).
struct PassRows {
    std::uint64_t rows = 0;
    std::uint64_t scanline = 0; ///< bytes of one row, its filter-type byte included
};

/// The passes of the image (one, or the seven of Adam7, empty ones left out), in 64-bit
/// arithmetic that never wraps for sizes up to 2^31 - 1.
std::vector<PassRows> ScanlineLayout(const ImageFacts& facts);

/// Bytes of all the scanlines together.
std::uint64_t ExpectedImageBytes(const std::vector<PassRows>& layout);

/// Bytes of the unfiltered image at its bit depth, rows rounded to whole bytes, without filter
/// bytes: what a compression ratio is measured against.
std::uint64_t RawImageBytes(const ImageFacts& facts);

/// Follows the inflated bytes as they come, scanline by scanline.
class ScanlineCheck {
public:
    explicit ScanlineCheck(const ImageFacts& facts);

    void Consume(const std::uint8_t* data, std::size_t size);

    /// What was wrong: filter-type bytes over 4 (the first one named, with how many there
    /// were), and too few or too many bytes for the header.
    Problems Finish() const;

    std::uint64_t Expected() const { return expected_; }
    bool HasBadFilter() const { return badFilters_ > 0; }

private:
    std::vector<PassRows> layout_;
    std::uint64_t expected_ = 0;
    std::uint64_t seen_ = 0;
    std::size_t pass_ = 0;
    std::uint64_t row_ = 0;      ///< within the pass
    std::uint64_t inRow_ = 0;    ///< bytes of the current scanline seen
    std::uint64_t rowIndex_ = 0; ///< scanlines seen before the current one, all passes
    std::uint64_t badFilters_ = 0;
    std::uint64_t firstBadRow_ = 0;
    std::uint8_t firstBadType_ = 0;
};

} // namespace orvane::tool::validate
