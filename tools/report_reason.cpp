/*
 * Renders the reason a load was refused as a sentence and as JSON, both from the same LoadReason
 * and both naming a chunk only when its ordinal is above 0.
 */
#include "tools/report_reason.h"

namespace orvane::tool {

std::string ReasonText(const LoadReport& report) {
    const LoadReason& r = report.reason;
    if (r.empty()) {
        return "";
    }
    std::string text = r.message + " (";
    if (r.chunk > 0) {
        text += "chunk " + std::to_string(r.chunk) + ", " + r.chunkType + ", ";
    }
    return text + "at offset " + std::to_string(r.offset) + ")";
}

nlohmann::ordered_json ReasonJson(const LoadReport& report) {
    const LoadReason& r = report.reason;
    if (r.empty()) {
        return nullptr;
    }
    // "chunk" is null rather than left out when no chunk is named, so a reason has the same four
    // keys in the same order.
    return {
        {"code", r.code},
        {"message", r.message},
        {"chunk", r.chunk > 0 ? nlohmann::ordered_json{{"ordinal", r.chunk}, {"type", r.chunkType}}
                              : nlohmann::ordered_json(nullptr)},
        {"offset", r.offset},
    };
}

} // namespace orvane::tool
