// The tool's messages to its user: one line each on standard error, beginning with "orvane:".
#pragma once

#include <string>

namespace orvane::tool {

/// Writes "orvane: TEXT" and a line end to standard error.
void Complain(const std::string& text);

} // namespace orvane::tool
