/*
 * Reports the library's version string and the one the zlib binding gives.
 */
#include "orvane/image/version.h"

#include "platform/zlib_binding.h"

namespace orvane {

const char* VersionString() noexcept {
    return ORVANE_VERSION_STRING;
}

std::string InflaterVersion() {
    return platform::InflaterVersion();
}

} // namespace orvane
