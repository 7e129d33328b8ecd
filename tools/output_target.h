// Where a subcommand's output may go: never over its own input, never binary bytes to a
// terminal unless forced; and the tests' way to stop a write at a chosen byte.
#pragma once

#include <string>

#include "platform/output_file.h"

namespace orvane::tool {

/// Why `output` must not be written for `input` ("OUT is the input file"; "OUT is a terminal")
/// as one sentence; empty when it may. A terminal is allowed when `force` is given.
std::string OutputRefusal(const std::string& input, const std::string& output, bool force);

/// The watch of a write: none, unless the environment's ORVANE_TEST_RAISE asks for a signal
/// ("SIGNO@BYTES", "SIGNO@BYTES@named"): raised once BYTES are written, writes of 64 KiB, and
/// with "named" a named temporary file. A test hook, read only by the tool.
platform::WriteWatch TestWatch();

} // namespace orvane::tool
