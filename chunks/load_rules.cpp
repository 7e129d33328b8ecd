#include "chunks/load_rules.h"

#include <string_view>

#include "chunks/chunk_type.h"
#include "chunks/header.h"

namespace orvane {

namespace {

// 2 to the power of the bit depth: the most entries a palette of that depth may hold.
std::int64_t MaxPaletteEntries(std::uint8_t bitDepth) {
    return std::int64_t{1} << (bitDepth < 62 ? bitDepth : 62);
}

bool IhdrRule(const PNGCHUNK& chunk, LoadState& state) {
    if (state.chunkCount != 1 || chunk.ChkLength != 13) {
        return false;
    }
    state.header = ParseHeader(chunk);
    return IsValidHeader(state.header);
}

bool PlteRule(const PNGCHUNK& chunk, const LoadState& state) {
    const std::uint8_t colorType = state.header.ColorType;
    return !state.store.KeyExists("PLTE1") && !state.store.KeyExists("IDAT1") &&
           chunk.ChkLength >= 3 && chunk.ChkLength % 3 == 0 &&
           (colorType == 2 || colorType == 3 || colorType == 6) &&
           chunk.ChkLength / 3 <= MaxPaletteEntries(state.header.BitDepth);
}

bool TrnsRule(const PNGCHUNK& chunk, const LoadState& state) {
    const std::uint8_t colorType = state.header.ColorType;
    if (colorType == 3) {
        const PNGCHUNK* plte = state.store.Find("PLTE1");
        if (plte == nullptr || chunk.ChkLength > plte->ChkLength / 3) {
            return false;
        }
    }
    return !state.store.KeyExists("IDAT1") && colorType != 4 && colorType != 6;
}

bool BkgdRule(const LoadState& state) {
    if (state.header.ColorType == 3 && !state.store.KeyExists("PLTE1")) {
        return false;
    }
    return !state.store.KeyExists("IDAT1");
}

bool IdatRule(const LoadState& state) {
    return !state.endOfImageData;
}

bool IendRule(const RecordPlace& place) {
    return place.positionAfterRecord == place.fileLength;
}

} // namespace

bool PassesHeadRules(const ChunkHead& head, const platform::ByteSource& source) {
    PNGCHUNK probe;
    probe.ChkLength = head.ChkLength;
    probe.ChkType = head.ChkType;
    return IsValidChunk(probe) && RecordFits(source, head.ChkLength);
}

bool PassesRules(const PNGCHUNK& chunk, LoadState& state, const RecordPlace& place) {
    ++state.chunkCount;
    const std::string_view type = chunk.ChkType;
    if (type != "IDAT" && state.store.KeyExists("IDAT1")) {
        state.endOfImageData = true;
    }
    if (type == "IHDR") {
        return IhdrRule(chunk, state);
    }
    if (type == "PLTE") {
        return PlteRule(chunk, state);
    }
    if (type == "tRNS") {
        return TrnsRule(chunk, state);
    }
    if (type == "bKGD") {
        return BkgdRule(state);
    }
    if (type == "IDAT") {
        return IdatRule(state);
    }
    if (type == "IEND") {
        return IendRule(place);
    }
    return !IsCritical(chunk);
}

bool PassesEndRules(const LoadState& state) {
    return state.header.ColorType != 3 || state.store.KeyExists("PLTE1");
}

} // namespace orvane
