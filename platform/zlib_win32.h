// What the Windows build knows about its zlib binding beyond the portable interface.
#pragma once

#include <string>

namespace orvane::platform {

/// True when uncompress of zlib1.dll is bound (binding it now if it was not tried yet).
bool ZlibAvailable();

/// Says which library is missing and where it was looked for.
std::string ZlibUnavailableReason();

} // namespace orvane::platform
