// A whole file's bytes.
#pragma once

#include <filesystem>

#include "base/records.h"

namespace orvane::test {

/// The bytes of the file at `path`; empty when it cannot be read.
Bytes ReadAll(const std::filesystem::path& path);

} // namespace orvane::test
