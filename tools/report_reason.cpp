#include "tools/report_reason.h"

namespace orvane::tool {

std::string ReasonText(const LoadReport&) {
    return "";
}

nlohmann::ordered_json ReasonJson(const LoadReport&) {
    return nullptr;
}

} // namespace orvane::tool
