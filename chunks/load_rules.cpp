/*
 * Decides whether a record may be taken into a load and words the reason when it may not. A record
 * passes PassesHeadRules on its length and type, then PassesRules once it is read whole, and
 * PassesEndRules closes the load. Each rule returns an empty Verdict or a Refusal, which ReasonAt
 * joins with the record's number, type and offset to form state.refusal. The rules learn about
 * earlier records from state.store, so a record must be added only after PassesRules has judged
 * it, and in file order.
 */
#include "chunks/load_rules.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "chunks/chunk_type.h"
#include "chunks/header.h"

namespace orvane {

namespace {

// What a rule that fails says: the stable code and the sentence of a LoadReason.
struct Refusal {
    const char* code;
    std::string message;
};
using Verdict = std::optional<Refusal>; // nothing: the rule holds

// 2 to the power of the bit depth: the most entries a palette of that depth may hold.
std::int64_t MaxPaletteEntries(std::uint8_t bitDepth) {
    // The cap at 62 keeps the shift within a positive 64-bit value whatever byte comes in. Depth 4
    // gives 16 entries, depth 8 gives 256.
    return std::int64_t{1} << (bitDepth < 62 ? bitDepth : 62);
}

// A type as people can read it: printable ASCII as it is, other bytes as \xNN.
std::string Printable(std::string_view type) {
    std::string out;
    for (const char c : type) {
        // As a plain char, a byte from 0x80 up could be negative and would then be widened to more
        // than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well (\x5C), so that an escape in the output cannot be
        // confused with text from the file.
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            // Holds the backslash, the x, two hex digits and the closing zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

std::string Num(std::int64_t value) {
    return std::to_string(value);
}

LoadReason ReasonAt(Refusal refusal, std::int32_t chunk, std::string_view type,
                    std::int64_t offset) {
    return LoadReason{refusal.code, std::move(refusal.message), chunk, Printable(type), offset};
}

Verdict HeadRule(const ChunkHead& head, const platform::ByteSource& source) {
    // The data and CRC are not read yet, so the view carries an empty span and 0; FindChunkFault
    // looks only at the length and the type.
    switch (FindChunkFault(ChunkView(head.ChkLength, head.ChkType, {}, 0))) {
    case ChunkFault::NegativeLength:
        return Refusal{"negative-length",
                       "the length field is negative (" + Num(head.ChkLength) + ")"};
    case ChunkFault::NotLetters:
        return Refusal{"chunk-type-not-letters",
                       "chunk type '" + Printable(head.ChkType) + "' is not four letters"};
    case ChunkFault::LowerCaseThird:
        return Refusal{"chunk-type-third-lower-case", "chunk type '" + Printable(head.ChkType) +
                                                          "' has a lower-case third letter"};
    case ChunkFault::None:
        break;
    }
    // Runs after the switch so that RecordFits is asked only about lengths of 0 or more.
    if (!RecordFits(source, head.ChkLength)) {
        return Refusal{"record-past-end", "record runs past the end of the file"};
    }
    return std::nullopt;
}

Verdict IhdrRule(const ChunkView& chunk, LoadState& state) {
    // PassesRules has already counted this record, so the first one sees 1. A second IHDR fails
    // here as well.
    if (state.chunkCount != 1) {
        return Refusal{"ihdr-not-first", "IHDR is not the first chunk"};
    }
    if (chunk.ChkLength != 13) {
        return Refusal{"ihdr-length", "IHDR length is " + Num(chunk.ChkLength) + ", not 13"};
    }
    state.header = ParseHeader(chunk);
    // A reference, not a copy: FindHeaderFault swaps the sizes in state.header, and the messages
    // below must show them in native order.
    const PNGHEADER& h = state.header;
    switch (FindHeaderFault(state.header)) {
    case HeaderFault::None:
        return std::nullopt;
    case HeaderFault::Size:
        return Refusal{"ihdr-size", "image size " + Num(h.Width) + " x " + Num(h.Height) +
                                        " is not at least 1 x 1"};
    case HeaderFault::BitDepth:
        return Refusal{"ihdr-bit-depth", "bit depth " + Num(h.BitDepth) +
                                             " is not allowed for colour type " + Num(h.ColorType)};
    case HeaderFault::Compression:
        return Refusal{"ihdr-compression",
                       "compression method " + Num(h.Compression) + " is not 0"};
    case HeaderFault::Filter:
        return Refusal{"ihdr-filter", "filter method " + Num(h.Filter) + " is not 0"};
    case HeaderFault::Interlace:
        return Refusal{"ihdr-interlace", "interlace method " + Num(h.Interlace) + " is not 0 or 1"};
    }
    return std::nullopt;
}

Verdict PlteRule(const ChunkView& chunk, const LoadState& state) {
    const std::uint8_t colorType = state.header.ColorType;
    // The record being judged is not in the store yet, so a hit means an earlier PLTE.
    if (state.store.KeyExists("PLTE1")) {
        return Refusal{"plte-second", "a second PLTE"};
    }
    if (state.store.KeyExists("IDAT1")) {
        return Refusal{"plte-after-idat", "PLTE after IDAT"};
    }
    // Length 0 would pass the remainder test alone, so the lower bound is what refuses an empty
    // palette.
    if (chunk.ChkLength < 3 || chunk.ChkLength % 3 != 0) {
        return Refusal{"plte-length",
                       "PLTE length " + Num(chunk.ChkLength) + " is not a positive multiple of 3"};
    }
    if (colorType != 2 && colorType != 3 && colorType != 6) {
        return Refusal{"plte-colour-type", "PLTE in an image of colour type " + Num(colorType)};
    }
    // At bit depth 4, a length of 48 is 16 entries and passes, while 51 is 17 and is refused.
    if (chunk.ChkLength / 3 > MaxPaletteEntries(state.header.BitDepth)) {
        return Refusal{"plte-too-many-entries", "PLTE holds " + Num(chunk.ChkLength / 3) +
                                                    " entries, more than the " +
                                                    Num(MaxPaletteEntries(state.header.BitDepth)) +
                                                    " of bit depth " + Num(state.header.BitDepth)};
    }
    return std::nullopt;
}

Verdict TrnsRule(const ChunkView& chunk, const LoadState& state) {
    const std::uint8_t colorType = state.header.ColorType;
    if (colorType == 3) {
        const std::optional<ChunkView> plte = state.store.Find("PLTE1");
        if (!plte) {
            return Refusal{"trns-before-plte", "tRNS before PLTE in a palette image"};
        }
        // One tRNS byte belongs to one palette entry of three bytes: after a PLTE of length 30, up
        // to 10 bytes pass. A shorter tRNS is accepted, even an empty one.
        if (chunk.ChkLength > plte->ChkLength / 3) {
            return Refusal{"trns-too-long", "tRNS holds " + Num(chunk.ChkLength) +
                                                " entries, more than the " +
                                                Num(plte->ChkLength / 3) + " of PLTE"};
        }
    }
    if (state.store.KeyExists("IDAT1")) {
        return Refusal{"trns-after-idat", "tRNS after IDAT"};
    }
    if (colorType == 4 || colorType == 6) {
        return Refusal{"trns-with-alpha",
                       "tRNS in an image with alpha (colour type " + Num(colorType) + ")"};
    }
    return std::nullopt;
}

Verdict BkgdRule(const LoadState& state) {
    // Outside colour type 3 a palette is not required, so only the order relative to IDAT counts.
    if (state.header.ColorType == 3 && !state.store.KeyExists("PLTE1")) {
        return Refusal{"bkgd-before-plte", "bKGD before PLTE in a palette image"};
    }
    if (state.store.KeyExists("IDAT1")) {
        return Refusal{"bkgd-after-idat", "bKGD after IDAT"};
    }
    return std::nullopt;
}

Verdict IdatRule(const LoadState& state) {
    // With IDAT, tEXt, IDAT, the tEXt record sets the flag in PassesRules and the second IDAT is
    // refused here.
    if (state.endOfImageData) {
        return Refusal{"idat-not-consecutive", "IDAT after another chunk ended the image data"};
    }
    return std::nullopt;
}

Verdict IendRule(const RecordPlace& place) {
    if (place.positionAfterRecord != place.fileLength) {
        return Refusal{"data-after-iend", "data after IEND"};
    }
    return std::nullopt;
}

Verdict OtherRule(const ChunkView& chunk) {
    // An unknown type passes only when its first letter is lower case: gAMA is accepted, ABCD is
    // refused.
    if (IsCritical(chunk)) {
        return Refusal{"unknown-critical-chunk",
                       "unknown critical chunk '" + Printable(chunk.ChkType) + "'"};
    }
    return std::nullopt;
}

// The comparisons are case-sensitive, so a type such as iDAT falls through to OtherRule and is
// judged by its first letter.
Verdict RuleOfType(const ChunkView& chunk, LoadState& state, const RecordPlace& place) {
    const std::string_view type = chunk.ChkType;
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
    return OtherRule(chunk);
}

// Where a record that has just been read whole starts: its data and the 12 bytes of its
// length, type and CRC fields before the position after it.
std::int64_t RecordStart(const ChunkView& chunk, const RecordPlace& place) {
    // An IHDR with 13 data bytes that ends at position 33 starts at 33 - 12 - 13 = 8, directly
    // after the signature.
    const std::int64_t data = chunk.ChkLength > 0 ? chunk.ChkLength : 0;
    return place.positionAfterRecord - 12 - data;
}

} // namespace

LoadReason SignatureRefusal() {
    // Records are numbered from 1, so chunk 0 with an empty type marks a refusal that belongs to
    // no record.
    return LoadReason{"bad-signature", "the file does not start with the PNG signature", 0, "", 0};
}

bool PassesHeadRules(const ChunkHead& head, const platform::ByteSource& source, LoadState& state) {
    Verdict verdict = HeadRule(head, source);
    if (!verdict) {
        return true;
    }
    // The head has been read: the record starts 8 bytes back, and it is the next one counted.
    state.refusal =
        ReasonAt(std::move(*verdict), state.chunkCount + 1, head.ChkType, source.Position() - 8);
    return false;
}

bool PassesRules(const ChunkView& chunk, LoadState& state, const RecordPlace& place) {
    // Counting comes before the rule runs, because IhdrRule expects 1 for the first record and a
    // refusal reports this number.
    ++state.chunkCount;
    state.recordEnd = place.positionAfterRecord;
    // IDAT1 is present once the first IDAT is stored. The flag is never cleared here, so the image
    // data stay ended for the rest of the load.
    if (chunk.ChkType != "IDAT" && state.store.KeyExists("IDAT1")) {
        state.endOfImageData = true;
    }
    Verdict verdict = RuleOfType(chunk, state, place);
    if (!verdict) {
        return true;
    }
    state.refusal =
        ReasonAt(std::move(*verdict), state.chunkCount, chunk.ChkType, RecordStart(chunk, place));
    return false;
}

bool PassesEndRules(LoadState& state) {
    // This can be judged only at the end, since no single record shows that a PLTE is absent. The
    // offset reported is the end of the last record taken in.
    if (state.header.ColorType == 3 && !state.store.KeyExists("PLTE1")) {
        state.refusal = LoadReason{"palette-without-plte", "palette image without PLTE", 0, "",
                                   state.recordEnd};
        return false;
    }
    return true;
}

} // namespace orvane
