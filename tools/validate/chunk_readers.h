// Reading the known ancillary chunks: each reader decodes one chunk's fields (what `info`
// shows) and finds what is wrong with them (what `check` reports), so that both read a chunk
// the same way. Length, field ranges and the inflation of compressed data are checked here;
// where a chunk may appear and how often is the rule table's (chunk_rules.h).
#pragma once

#include <nlohmann/json.hpp>

#include "tools/validate/bytes_view.h"
#include "tools/validate/finding.h"
#include "tools/validate/image_facts.h"

namespace orvane::tool::validate {

struct ChunkReading {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object(); ///< empty when unreadable
    Problems problems;
};

using ChunkReader = ChunkReading (*)(ChunkData, const ImageFacts&);

// The colour chunks (colour_chunks.cpp).
ChunkReading ReadGama(ChunkData data, const ImageFacts& facts);
ChunkReading ReadChrm(ChunkData data, const ImageFacts& facts);
ChunkReading ReadSrgb(ChunkData data, const ImageFacts& facts);
ChunkReading ReadIccp(ChunkData data, const ImageFacts& facts);
ChunkReading ReadSbit(ChunkData data, const ImageFacts& facts);
ChunkReading ReadBkgd(ChunkData data, const ImageFacts& facts);
ChunkReading ReadHist(ChunkData data, const ImageFacts& facts);
ChunkReading ReadTrns(ChunkData data, const ImageFacts& facts);
ChunkReading ReadSplt(ChunkData data, const ImageFacts& facts);
ChunkReading ReadCicp(ChunkData data, const ImageFacts& facts);
ChunkReading ReadMdcv(ChunkData data, const ImageFacts& facts);
ChunkReading ReadClli(ChunkData data, const ImageFacts& facts);

// The text chunks (text_chunks.cpp).
ChunkReading ReadText(ChunkData data, const ImageFacts& facts);
ChunkReading ReadZtxt(ChunkData data, const ImageFacts& facts);
ChunkReading ReadItxt(ChunkData data, const ImageFacts& facts);

// Size, place, time and the rest (layout_chunks.cpp).
ChunkReading ReadPhys(ChunkData data, const ImageFacts& facts);
ChunkReading ReadTime(ChunkData data, const ImageFacts& facts);
ChunkReading ReadOffs(ChunkData data, const ImageFacts& facts);
ChunkReading ReadPcal(ChunkData data, const ImageFacts& facts);
ChunkReading ReadScal(ChunkData data, const ImageFacts& facts);
ChunkReading ReadSter(ChunkData data, const ImageFacts& facts);
ChunkReading ReadExif(ChunkData data, const ImageFacts& facts);
ChunkReading ReadGifg(ChunkData data, const ImageFacts& facts);
ChunkReading ReadIend(ChunkData data, const ImageFacts& facts);

/// A reading with one length problem: "TYPE-length", "TYPE length is N, not WHAT".
ChunkReading LengthProblem(const char* type, std::uint32_t length, const std::string& expected);

/// The code prefix of a chunk type: its name in lower case ("gama" for gAMA).
std::string CodePrefix(const char* type);

} // namespace orvane::tool::validate
