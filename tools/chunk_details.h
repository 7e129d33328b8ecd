// The decoded fields of the chunks a load reported, for `info`: gamma, chromaticities, text and
// the rest, read by the validator's chunk readers; and the one-line summary of a file.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/load_report.h"
#include "tools/validate/image_facts.h"

namespace orvane::tool {

/// The image facts the reported chunks give: IHDR's fields and PLTE's size.
validate::ImageFacts FactsOfEvents(const std::vector<ChunkEvent>& chunks);

/// The fields of one reported chunk, or null for a chunk without a reader (IHDR, IDAT, IEND,
/// unknown types).
nlohmann::ordered_json ChunkFields(const ChunkEvent& chunk, const validate::ImageFacts& facts);

/// The fields as text: `name value, name value`, strings quoted as JSON quotes them.
std::string FieldsText(const nlohmann::ordered_json& fields);

/// "32x64, 24-bit RGB, non-interlaced, 97.6%": the size, the bits of a pixel, the colour type,
/// the interlacing and how much smaller the file is than its raw image (negative when larger).
std::string SummaryText(const validate::ImageFacts& facts, std::uint64_t fileBytes);

/// Bytes of the records reported, with the signature: the file's size for a file that loads.
std::uint64_t ReportedBytes(const std::vector<ChunkEvent>& chunks);

} // namespace orvane::tool
