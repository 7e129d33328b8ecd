// JSON on standard output: one object indented for one file, one object a line (JSON Lines)
// when a run reports on several.
#pragma once

#include <nlohmann/json.hpp>

namespace orvane::tool {

/// Prints `value` and a line end; on one line when `oneLine`.
void PrintJson(const nlohmann::ordered_json& value, bool oneLine);

} // namespace orvane::tool
