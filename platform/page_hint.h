// A hint to the system about a large block the component has just allocated and is about to
// fill: back it with large pages where the system offers them, so that filling it takes a few
// page faults instead of one per 4 KiB page. Only the block's own address range is affected; no
// allocator or process-wide setting changes. A hint that the system refuses changes nothing.
#pragma once

#include <cstddef>

namespace orvane::platform {

/// Asks for large pages under the whole large-page-aligned part of [block, block + size). Does
/// nothing for blocks too small to hold one large page, and on systems without the hint.
void PreferLargePages(void* block, std::size_t size) noexcept;

} // namespace orvane::platform
