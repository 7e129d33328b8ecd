// Why a load refused its file, as the tool prints it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tools/load_report.h"

namespace orvane::tool {

/// "the first chunk is not IHDR (chunk 1, tEXt, at offset 8)"; empty when the load refused
/// nothing.
std::string ReasonText(const LoadReport& report);

/// {"code", "message", "chunk", "offset"}, or null when the load refused nothing.
nlohmann::ordered_json ReasonJson(const LoadReport& report);

} // namespace orvane::tool
