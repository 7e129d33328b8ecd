/*
 * Turns the chunk events of a load into what a report shows: image facts, decoded fields and text.
 * FactsOfEvents has to come first, since the readers behind ChunkFields and the figures in
 * SummaryText both work from the facts it collects. FieldsText then flattens the JSON that
 * ChunkFields gives, and ReportedBytes yields a size SummaryText can compare with the raw image.
 * Nothing is kept between calls.
 */
#include "tools/chunk_details.h"

#include <cstdio>

#include "tools/validate/chunk_rules.h"
#include "tools/validate/scanlines.h"

namespace orvane::tool {

validate::ImageFacts FactsOfEvents(const std::vector<ChunkEvent>& chunks) {
    validate::ImageFacts facts;
    for (const ChunkEvent& c : chunks) {
        if (c.type == "IHDR" && !facts.hasHeader) {
            if (auto header = validate::FactsOfHeader(c.data.data(),
                                                      static_cast<std::uint32_t>(c.data.size()))) {
                // Replaces the whole struct, so a palette count from a PLTE ahead of IHDR is
                // overwritten.
                facts = *header;
            }
        } else if (c.type == "PLTE" && !facts.paletteEntries && c.length >= 0) {
            // Three bytes make an entry and a remainder is dropped: a length of 768 gives 256, a
            // length of 10 gives 3.
            facts.paletteEntries = static_cast<std::uint32_t>(c.length) / 3;
        }
    }
    return facts;
}

nlohmann::ordered_json ChunkFields(const ChunkEvent& chunk, const validate::ImageFacts& facts) {
    const validate::ChunkRule* rule = validate::RuleOf(chunk.type);
    if (rule == nullptr || rule->reader == nullptr || chunk.type == "IEND") {
        return nullptr;
    }
    const validate::ChunkReading reading =
        rule->reader({chunk.data.data(), static_cast<std::uint32_t>(chunk.data.size())}, facts);
    return reading.fields;
}

std::string FieldsText(const nlohmann::ordered_json& fields) {
    std::string text;
    for (const auto& item : fields.items()) {
        if (!text.empty()) {
            text += ", ";
        }
        text += item.key() + " ";
        // Array elements are joined by spaces, so that commas separate only the fields: key k with
        // [1,2] gives "k 1 2".
        if (item.value().is_array()) {
            std::string list;
            for (const auto& v : item.value()) {
                list += (list.empty() ? "" : " ") + v.dump();
            }
            text += list;
        } else {
            // The replace handler puts U+FFFD where a string is not valid UTF-8; dump's default
            // would throw.
            text +=
                item.value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
    }
    return text;
}

std::string SummaryText(const validate::ImageFacts& facts, std::uint64_t fileBytes) {
    // A palette pixel is one index, so its depth is the whole pixel; otherwise a depth of 8 with 3
    // channels gives 24.
    const std::uint32_t bits = facts.colorType == 3
                                   ? facts.bitDepth
                                   : facts.bitDepth * validate::ChannelsOf(facts.colorType);
    const std::uint64_t raw = validate::RawImageBytes(facts);
    char ratio[32] = "";
    // Without a raw size there is nothing to divide by, and the percentage is left out. A file of
    // 2500 bytes for 10000 raw gives 75.0%, one of 12000 gives -20.0%.
    if (raw > 0) {
        std::snprintf(ratio, sizeof ratio, ", %.1f%%",
                      100.0 * (1.0 - static_cast<double>(fileBytes) / static_cast<double>(raw)));
    }
    return std::to_string(facts.width) + "x" + std::to_string(facts.height) + ", " +
           std::to_string(bits) + "-bit " + validate::ColourTypeName(facts.colorType) + ", " +
           (facts.interlace ? "interlaced" : "non-interlaced") + ratio;
}

std::uint64_t ReportedBytes(const std::vector<ChunkEvent>& chunks) {
    std::uint64_t bytes = 8;
    for (const ChunkEvent& c : chunks) {
        // A chunk adds 4 bytes each of length, type and CRC to its data. Lengths 13 and 0 give 8 +
        // 25 + 12 = 45; a negative length counts as 0.
        bytes += 12 + static_cast<std::uint64_t>(c.length < 0 ? 0 : c.length);
    }
    return bytes;
}

} // namespace orvane::tool
