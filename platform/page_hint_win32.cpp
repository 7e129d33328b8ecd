#include "platform/page_hint.h"

namespace orvane::platform {

// Large pages on Windows need a privilege and their own allocation call: no hint here.
void PreferLargePages(void*, std::size_t) noexcept {}

} // namespace orvane::platform
