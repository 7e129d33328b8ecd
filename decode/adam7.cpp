/*
 * Lays out the passes of an Adam7 interlaced image one after another in a single buffer, giving
 * each its offset, size and scanline length. There is no layout when a scanline length is refused
 * or the total exceeds kMaxBufferBytes.
 */
#include "decode/adam7.h"

#include "base/geometry.h"

namespace orvane {

namespace {

// The pixels of a pass along one axis: those at first, first + step, ... below `extent`.
std::int64_t PassExtent(std::int64_t extent, std::int64_t first, std::int64_t step) {
    // Rounds up: extent 10, first 4, step 8 gives (10 - 4 + 7) / 8 = 1, pixel 4 alone.
    return extent > first ? (extent - first + step - 1) / step : 0;
}

} // namespace

std::optional<InterlacedLayout> Adam7Layout(const PNGHEADER& h) {
    InterlacedLayout layout;
    for (std::size_t p = 0; p < kAdam7Passes.size(); ++p) {
        const Adam7Pass& pass = kAdam7Passes[p];
        PassLayout& out = layout.passes[p];
        out.offset = layout.size;
        const std::int64_t w = PassExtent(h.Width, pass.x0, pass.dx);
        const std::int64_t rows = PassExtent(h.Height, pass.y0, pass.dy);
        if (w == 0 || rows == 0) {
            // An empty pass adds no bytes, so the next one gets the same offset.
            continue;
        }
        PNGHEADER image = h;
        image.Width = static_cast<std::int32_t>(w); // at most Width
        const std::optional<std::size_t> scanline = CheckedScanlineLength(image, rows);
        if (!scanline) {
            return std::nullopt;
        }
        out.width = static_cast<std::uint64_t>(w);
        out.height = static_cast<std::uint64_t>(rows);
        out.scanline = *scanline;
        layout.size += out.scanline * out.height;
        if (layout.size > kMaxBufferBytes) {
            return std::nullopt;
        }
    }
    return layout;
}

} // namespace orvane
