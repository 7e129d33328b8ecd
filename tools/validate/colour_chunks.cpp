// The chunks that say how the colours are meant: gAMA, cHRM, sRGB, iCCP, sBIT, bKGD, hIST,
// tRNS, sPLT, cICP, mDCV and cLLI.
#include <cctype>

#include "tools/validate/chunk_readers.h"
#include "tools/validate/inflate_stream.h"
#include "tools/validate/keyword.h"

namespace orvane::tool::validate {

namespace {

using json = nlohmann::ordered_json;

// A bound on what an ICC profile inflates to, far above any real one.
constexpr std::size_t kMaxProfileBytes = 64u << 20;

// The 64-bit parameter takes byte values, chunk lengths and entry counts alike without loss.
std::string Num(std::uint64_t value) {
    return std::to_string(value);
}

// Undoes the scaling by 100000 that gAMA and cHRM store their values with: 45455 gives 0.45455.
double Fixed5(std::uint32_t value) {
    return value / 100000.0;
}

// The samples a bKGD, sBIT or tRNS of the colour type holds: grey, or red, green and blue.
bool IsGreyType(std::uint8_t colorType) {
    return colorType == 0 || colorType == 4;
}

} // namespace

// Problem codes begin with the chunk type in lower case, so "gAMA" gives "gama" and its length
// problem becomes "gama-length".
std::string CodePrefix(const char* type) {
    std::string prefix(type);
    for (char& c : prefix) {
        // The cast to unsigned char comes first because tolower is undefined for a negative char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return prefix;
}

// Builds a whole reading with one problem and no fields. The readers return it at once, before
// they touch bytes that a short chunk may not have. `expected` is text rather than a number, so
// that it can carry a condition such as "2 in a grey image".
ChunkReading LengthProblem(const char* type, std::uint32_t length, const std::string& expected) {
    ChunkReading reading;
    reading.problems.push_back(
        {CodePrefix(type) + "-length",
         std::string(type) + " length is " + Num(length) + ", not " + expected});
    return reading;
}

ChunkReading ReadGama(ChunkData data, const ImageFacts&) {
    if (data.size != 4) {
        return LengthProblem("gAMA", data.size, "4");
    }
    ChunkReading reading;
    // The size test above makes these four bytes readable. The bytes 0, 0, 177, 143 are 177 * 256
    // + 143 = 45455, a gamma of 0.45455.
    const std::uint32_t value = BigEndian32(data.data);
    reading.fields["gamma"] = Fixed5(value);
    // A zero is still recorded as a field, so the report shows the value beside the problem.
    if (value == 0) {
        reading.problems.push_back({"gama-zero", "gamma is 0"});
    }
    return reading;
}

ChunkReading ReadChrm(ChunkData data, const ImageFacts&) {
    if (data.size != 32) {
        return LengthProblem("cHRM", data.size, "32");
    }
    ChunkReading reading;
    static const char* const kPoints[] = {"white", "red", "green", "blue"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Each point takes 8 bytes, x then y, in the order of kPoints: white starts at 0, red at
        // 8, green at 16 and blue at 24, which ends exactly at the 32 bytes checked above.
        const std::uint32_t x = BigEndian32(data.data + 8 * i);
        const std::uint32_t y = BigEndian32(data.data + 8 * i + 4);
        reading.fields[std::string(kPoints[i]) + "X"] = Fixed5(x);
        reading.fields[std::string(kPoints[i]) + "Y"] = Fixed5(y);
        // The sum catches points whose coordinates pass one by one: x = 70000 and y = 40000 are
        // both within 100000 but add up to 110000, which is 1.1. Each bad point gives its own
        // problem, so one chunk can report up to four.
        if (x > 100000 || y > 100000 || std::uint64_t{x} + y > 100000) {
            reading.problems.push_back(
                {"chrm-point", std::string("the ") + kPoints[i] + " point (" +
                                   std::to_string(Fixed5(x)) + ", " + std::to_string(Fixed5(y)) +
                                   ") lies outside the chromaticity triangle x + y <= 1"});
        }
    }
    return reading;
}

ChunkReading ReadSrgb(ChunkData data, const ImageFacts&) {
    if (data.size != 1) {
        return LengthProblem("sRGB", data.size, "1");
    }
    static const char* const kIntents[] = {"perceptual", "relative colorimetric", "saturation",
                                           "absolute colorimetric"};
    ChunkReading reading;
    const std::uint8_t intent = data[0];
    reading.fields["intent"] = intent;
    // This test also guards the index into kIntents, which has four names. A larger value keeps
    // its number in `intent` and gets no `intentName`.
    if (intent <= 3) {
        reading.fields["intentName"] = kIntents[intent];
    } else {
        reading.problems.push_back(
            {"srgb-intent", "rendering intent " + Num(intent) + " is not 0 to 3"});
    }
    return reading;
}

// Reads a name, a zero byte, a compression method and a zlib stream, in that order. Name problems
// do not stop the reading, while a missing method, an unknown method or a failed stream does, and
// the fields gathered so far are kept. With the name "abcd" the zero is at 4, the method at 5 and
// the stream starts at 6.
ChunkReading ReadIccp(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    const std::uint32_t zero = data.FindZero(0);
    const std::string name = data.Text(0, zero);
    for (Problem& p : KeywordProblems(name, "iCCP")) {
        reading.problems.push_back(std::move(p));
    }
    // FindZero gives data.size when there is no zero byte, so this one test covers both a name
    // without an end and a chunk that stops right after it. Past it, zero + 2 is at most
    // data.size, and the unsigned subtraction below cannot wrap.
    if (zero + 1 >= data.size) {
        reading.problems.push_back(
            {"iccp-length", "iCCP ends before its compression method and profile"});
        return reading;
    }
    reading.fields["name"] = Latin1ToUtf8(name);
    const std::uint8_t method = data[zero + 1];
    reading.fields["compression"] = method;
    // Method 0 is zlib, the one format InflateWhole can read, so there is no point in trying the
    // rest under another number.
    if (method != 0) {
        reading.problems.push_back(
            {"iccp-compression", "compression method " + Num(method) + " is not 0"});
        return reading;
    }
    InflateState state;
    // The stream may be empty here; InflateWhole then reports that there is no compressed data.
    // The profile itself is not looked into, and just its inflated size is kept.
    const Bytes profile =
        InflateWhole(data.data + zero + 2, data.size - zero - 2, kMaxProfileBytes, state);
    if (!state.problem.empty()) {
        reading.problems.push_back(
            {"iccp-profile", "the profile does not inflate: " + state.problem});
        return reading;
    }
    reading.fields["profileBytes"] = profile.size();
    return reading;
}

ChunkReading ReadSbit(ChunkData data, const ImageFacts& facts) {
    // Without a valid header neither the length nor the range can be judged, so the reading stays
    // empty and blames nothing on this chunk.
    if (!facts.hasHeader) {
        return {};
    }
    // Palette images have one channel, but their sBIT describes the red, green and blue of the
    // palette colours, hence 3 bytes. Other types have one byte per channel, such as 4 for colour
    // type 6.
    const std::uint32_t expected = facts.colorType == 3 ? 3 : ChannelsOf(facts.colorType);
    if (data.size != expected) {
        return LengthProblem("sBIT", data.size,
                             Num(expected) + " for colour type " + Num(facts.colorType));
    }
    ChunkReading reading;
    // Palette colours are 8 bits per sample whatever the depth of the indices, so a 4-bit palette
    // image still allows 1 to 8 here. A 16-bit RGB image allows 1 to 16.
    const std::uint8_t depth = facts.colorType == 3 ? 8 : facts.bitDepth;
    json bits = json::array();
    for (std::uint32_t i = 0; i < data.size; ++i) {
        bits.push_back(data[i]);
        if (data[i] == 0 || data[i] > depth) {
            // Samples are counted from 1 in the message, and each one out of range is reported.
            reading.problems.push_back({"sbit-range", "significant bits " + Num(data[i]) +
                                                          " of sample " + Num(i + 1) +
                                                          " are not 1 to " + Num(depth)});
        }
    }
    reading.fields["significantBits"] = bits;
    return reading;
}

// The colour type decides the form: one palette index, one 16-bit grey value, or three 16-bit
// values for red, green and blue. The 16-bit fields have that width at every bit depth, so the
// length depends on the colour type alone.
ChunkReading ReadBkgd(ChunkData data, const ImageFacts& facts) {
    if (!facts.hasHeader) {
        return {};
    }
    ChunkReading reading;
    if (facts.colorType == 3) {
        if (data.size != 1) {
            return LengthProblem("bKGD", data.size, "1 in a palette image");
        }
        reading.fields["index"] = data[0];
        // With no PLTE seen there is no count to compare with, and the index is just recorded.
        // With 16 entries, index 15 passes and 16 is reported.
        if (facts.paletteEntries && data[0] >= *facts.paletteEntries) {
            reading.problems.push_back(
                {"bkgd-index", "background index " + Num(data[0]) + " is not below the " +
                                   Num(*facts.paletteEntries) + " PLTE entries"});
        }
        return reading;
    }
    if (IsGreyType(facts.colorType)) {
        if (data.size != 2) {
            return LengthProblem("bKGD", data.size, "2 in a grey image");
        }
        reading.fields["gray"] = BigEndian16(data.data);
        return reading;
    }
    if (data.size != 6) {
        return LengthProblem("bKGD", data.size, "6 in an RGB image");
    }
    reading.fields["red"] = BigEndian16(data.data);
    reading.fields["green"] = BigEndian16(data.data + 2);
    reading.fields["blue"] = BigEndian16(data.data + 4);
    return reading;
}

ChunkReading ReadHist(ChunkData data, const ImageFacts& facts) {
    // The expected length comes from the palette, so nothing can be checked before a PLTE. Its
    // absence is a matter of place, which the rule table marks with AfterPlteRequired.
    if (!facts.paletteEntries) {
        return {};
    }
    // A palette of 256 entries needs 512 bytes.
    if (data.size != 2 * *facts.paletteEntries) {
        return LengthProblem("hIST", data.size,
                             Num(2 * *facts.paletteEntries) + " (2 bytes for each of the " +
                                 Num(*facts.paletteEntries) + " PLTE entries)");
    }
    ChunkReading reading;
    reading.fields["entries"] = data.size / 2;
    return reading;
}

ChunkReading ReadTrns(ChunkData data, const ImageFacts& facts) {
    if (!facts.hasHeader) {
        return {};
    }
    ChunkReading reading;
    // Transparency is one grey value or one RGB colour in the types without a palette, and a list
    // of one-byte alphas with one, which is why case 3 takes the size itself as the number of
    // entries.
    switch (facts.colorType) {
    case 0:
        if (data.size != 2) {
            return LengthProblem("tRNS", data.size, "2 in a grey image");
        }
        reading.fields["gray"] = BigEndian16(data.data);
        break;
    case 2:
        if (data.size != 6) {
            return LengthProblem("tRNS", data.size, "6 in an RGB image");
        }
        reading.fields["red"] = BigEndian16(data.data);
        reading.fields["green"] = BigEndian16(data.data + 2);
        reading.fields["blue"] = BigEndian16(data.data + 4);
        break;
    case 3: // more entries than PLTE has is the load's own rule
        reading.fields["entries"] = data.size;
        break;
    default: // the load refuses tRNS in an image with alpha
        break;
    }
    return reading;
}

// Reads a name, a zero byte, a sample depth and then entries of a fixed size to the end of the
// chunk. The depth has to be valid before the entries can be counted, since it sets their size.
ChunkReading ReadSplt(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    const std::uint32_t zero = data.FindZero(0);
    const std::string name = data.Text(0, zero);
    for (Problem& p : KeywordProblems(name, "sPLT")) {
        reading.problems.push_back(std::move(p));
    }
    // As in ReadIccp, this covers a missing zero byte as well as a missing depth, and keeps the
    // subtraction for `rest` from wrapping.
    if (zero + 1 >= data.size) {
        reading.problems.push_back({"splt-length", "sPLT ends before its sample depth"});
        return reading;
    }
    const std::uint8_t depth = data[zero + 1];
    reading.fields["name"] = Latin1ToUtf8(name);
    reading.fields["sampleDepth"] = depth;
    if (depth != 8 && depth != 16) {
        reading.problems.push_back(
            {"splt-depth", "sample depth " + Num(depth) + " is not 8 or 16"});
        return reading;
    }
    // An entry is red, green, blue and alpha at the sample depth plus a 2-byte frequency: 4 + 2 =
    // 6 bytes at depth 8, and 8 + 2 = 10 at depth 16.
    const std::uint32_t entry = depth == 8 ? 6 : 10;
    const std::uint32_t rest = data.size - zero - 2;
    // With 18 bytes at depth 8 there are 3 entries; with 16 there are 4 bytes over, and no count
    // is given. Zero bytes pass as zero entries.
    if (rest % entry != 0) {
        reading.problems.push_back(
            {"splt-length",
             "its " + Num(rest) + " bytes of entries are not a multiple of " + Num(entry)});
        return reading;
    }
    reading.fields["entries"] = rest / entry;
    return reading;
}

ChunkReading ReadCicp(ChunkData data, const ImageFacts&) {
    if (data.size != 4) {
        return LengthProblem("cICP", data.size, "4");
    }
    ChunkReading reading;
    // The four values are recorded before the checks, so that a chunk with both a bad matrix and a
    // bad range flag shows both problems next to its values.
    reading.fields["colourPrimaries"] = data[0];
    reading.fields["transferFunction"] = data[1];
    reading.fields["matrixCoefficients"] = data[2];
    reading.fields["fullRange"] = data[3];
    if (data[2] != 0) {
        reading.problems.push_back(
            {"cicp-matrix", "matrix coefficients " + Num(data[2]) + " are not 0 (RGB)"});
    }
    if (data[3] > 1) {
        reading.problems.push_back(
            {"cicp-range", "the video full range flag " + Num(data[3]) + " is not 0 or 1"});
    }
    return reading;
}

ChunkReading ReadMdcv(ChunkData data, const ImageFacts&) {
    if (data.size != 24) {
        return LengthProblem("mDCV", data.size, "24");
    }
    ChunkReading reading;
    // The luminances follow 16 bytes of chromaticities, which count towards the length but are not
    // reported. They are stored in units of 0.0001 cd/m², so 10000000 reads as 1000.
    reading.fields["maxLuminance"] = BigEndian32(data.data + 16) / 10000.0;
    reading.fields["minLuminance"] = BigEndian32(data.data + 20) / 10000.0;
    return reading;
}

ChunkReading ReadClli(ChunkData data, const ImageFacts&) {
    if (data.size != 8) {
        return LengthProblem("cLLI", data.size, "8");
    }
    ChunkReading reading;
    // Both levels use the same 0.0001 cd/m² unit as the luminances of mDCV.
    reading.fields["maxContentLightLevel"] = BigEndian32(data.data) / 10000.0;
    reading.fields["maxFrameAverageLightLevel"] = BigEndian32(data.data + 4) / 10000.0;
    return reading;
}

} // namespace orvane::tool::validate
