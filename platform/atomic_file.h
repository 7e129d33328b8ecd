// Writing a whole file or nothing: the bytes go to a temporary file beside the target, which is
// then renamed over it.
#pragma once

#include <string>

#include "image/records.h"

namespace orvane::platform {

/// Writes `bytes` to `path` whole, or leaves `path` as it was and returns false.
bool WriteFileAtomically(const std::string& path, const Bytes& bytes);

} // namespace orvane::platform
