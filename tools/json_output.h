// JSON on standard output: one object a line (JSON Lines), or indented when asked.
#pragma once

#include <nlohmann/json.hpp>

namespace orvane::tool {

/// Prints `value` and a line end; on one line when `oneLine`.
void PrintJson(const nlohmann::ordered_json& value, bool oneLine);

} // namespace orvane::tool
