// The chunks of size, place and time, and the rest: pHYs, tIME, oFFs, pCAL, sCAL, sTER, eXIf,
// gIFg and IEND.
#include <cstdlib>

#include "tools/validate/chunk_readers.h"
#include "tools/validate/keyword.h"

namespace orvane::tool::validate {

namespace {

// Signed 64 bits hold every length, count and byte passed in here.
std::string Num(std::int64_t value) {
    return std::to_string(value);
}

// Reads the four bytes as two's complement, so FF FF FF FF is -1.
std::int32_t Signed32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(BigEndian32(p));
}

// A positive floating-point number in ASCII, as sCAL writes it: digits with an optional point
// and exponent, an optional leading plus.
bool IsPositiveNumber(const std::string& text) {
    // Walks `i` once through the text: sign, whole digits, fraction, exponent. "1.5e-3", ".5" and
    // "5." pass; "-1" and "." fail for want of digits.
    std::size_t i = 0;
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    bool digits = false;
    bool nonZero = false;
    auto readDigits = [&] {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            digits = true;
            nonZero = nonZero || text[i] != '0';
            ++i;
        }
    };
    readDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        readDigits();
    }
    if (!digits) {
        return false;
    }
    // Exponent digits have their own loop so that they do not set nonZero: "0e5" is still zero and
    // is refused.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    // Anything left over, such as a trailing space or a zero byte, makes the text invalid.
    return i == text.size() && nonZero;
}

} // namespace

ChunkReading ReadPhys(ChunkData data, const ImageFacts&) {
    if (data.size != 9) {
        return LengthProblem("pHYs", data.size, "9");
    }
    ChunkReading reading;
    reading.fields["x"] = BigEndian32(data.data);
    reading.fields["y"] = BigEndian32(data.data + 4);
    // The unit becomes a word here, and the number of an invalid one is kept in the problem
    // message. With metres, x = 2835 is about 72 pixels per inch.
    reading.fields["unit"] = data[8] == 1 ? "metre" : data[8] == 0 ? "unknown" : "invalid";
    if (data[8] > 1) {
        reading.problems.push_back({"phys-unit", "unit " + Num(data[8]) + " is not 0 or 1"});
    }
    return reading;
}

// Puts the six values into a table with their bounds, so that one loop records and checks them
// all. The order of the table matters, since the text below picks the values by position.
ChunkReading ReadTime(ChunkData data, const ImageFacts&) {
    if (data.size != 7) {
        return LengthProblem("tIME", data.size, "7");
    }
    struct Field {
        const char* name;
        std::uint32_t value;
        std::uint32_t min;
        std::uint32_t max;
    };
    // Any year is valid; a second of 60 is a leap second.
    const Field fields[] = {
        {"year", BigEndian16(data.data), 0, 65535},
        {"month", data[2], 1, 12},
        {"day", data[3], 1, 31},
        {"hour", data[4], 0, 23},
        {"minute", data[5], 0, 59},
        {"second", data[6], 0, 60},
    };
    ChunkReading reading;
    for (const Field& f : fields) {
        reading.fields[f.name] = f.value;
        if (f.value < f.min || f.value > f.max) {
            reading.problems.push_back({"time-range", std::string(f.name) + " " + Num(f.value) +
                                                          " is not " + Num(f.min) + " to " +
                                                          Num(f.max)});
        }
    }
    // The text is built from out-of-range values too. At worst it has a five-digit year and five
    // three-digit values with six separators, 26 characters in all, which fits.
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02uT%02u:%02u:%02uZ", fields[0].value,
                  fields[1].value, fields[2].value, fields[3].value, fields[4].value,
                  fields[5].value);
    reading.fields["utc"] = iso;
    return reading;
}

ChunkReading ReadOffs(ChunkData data, const ImageFacts&) {
    if (data.size != 9) {
        return LengthProblem("oFFs", data.size, "9");
    }
    ChunkReading reading;
    // Offsets can be negative, to the left of or above the page origin, so they are read as
    // signed, unlike the densities of pHYs.
    reading.fields["x"] = Signed32(data.data);
    reading.fields["y"] = Signed32(data.data + 4);
    reading.fields["unit"] = data[8] == 0 ? "pixel" : data[8] == 1 ? "micrometre" : "invalid";
    if (data[8] > 1) {
        reading.problems.push_back({"offs-unit", "unit " + Num(data[8]) + " is not 0 or 1"});
    }
    return reading;
}

// Reads a name and its zero byte, ten fixed bytes, a unit text and then the parameter texts. The
// count is checked twice: the declared one against the equation type, and the texts found against
// the declared one.
ChunkReading ReadPcal(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    const std::uint32_t zero = data.FindZero(0);
    const std::string name = data.Text(0, zero);
    for (Problem& p : KeywordProblems(name, "pCAL")) {
        reading.problems.push_back(std::move(p));
    }
    // The fixed fields take zero + 1 to zero + 10, so the chunk needs at least zero + 11 bytes. A
    // name without a zero byte has zero equal to data.size and fails here as well.
    if (zero + 11 > data.size) {
        reading.problems.push_back({"pcal-length", "pCAL ends before its fixed fields"});
        return reading;
    }
    // Offsets from here: x0 at 0, x1 at 4, the equation type at 8 and the parameter count at 9.
    const std::uint8_t* fixed = data.data + zero + 1;
    const std::uint8_t equation = fixed[8];
    const std::uint8_t count = fixed[9];
    reading.fields["name"] = Latin1ToUtf8(name);
    reading.fields["x0"] = Signed32(fixed);
    reading.fields["x1"] = Signed32(fixed + 4);
    reading.fields["equation"] = equation;
    reading.fields["parameters"] = count;
    // Indexed by equation type; the test for more than 3 comes first to keep the index in range.
    static const std::uint8_t kParameters[] = {2, 3, 3, 4};
    if (equation > 3) {
        reading.problems.push_back(
            {"pcal-equation", "equation type " + Num(equation) + " is not 0 to 3"});
    } else if (count != kParameters[equation]) {
        reading.problems.push_back(
            {"pcal-parameters", Num(count) + " parameters, where equation type " + Num(equation) +
                                    " takes " + Num(kParameters[equation])});
    }
    // The unit may be empty. If no zero byte follows it, it runs to the end of the chunk and no
    // parameters are found.
    const std::uint32_t unitEnd = data.FindZero(zero + 11);
    reading.fields["unit"] = Latin1ToUtf8(data.Text(zero + 11, unitEnd));
    // The parameters: `count` texts separated by zero bytes.
    std::uint32_t found = 0;
    // Each zero byte from the end of the unit on opens one parameter, and the last one needs no
    // zero after it. For the bytes "V", 0, "0", 0, "1" the loop stops at two zeros and counts 2.
    for (std::uint32_t at = unitEnd; at < data.size; at = data.FindZero(at + 1)) {
        ++found;
    }
    // Held back when there is any earlier problem, whether with the keyword, the equation or the
    // declared count.
    if (found != count && reading.problems.empty()) {
        reading.problems.push_back(
            {"pcal-parameters",
             "pCAL holds " + Num(found) + " parameters, not the " + Num(count) + " it declares"});
    }
    return reading;
}

ChunkReading ReadScal(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    // The shortest chunk is a unit byte, one digit, a zero byte and one more digit.
    if (data.size < 4) {
        return LengthProblem("sCAL", data.size, "at least 4");
    }
    const std::uint8_t unit = data[0];
    reading.fields["unit"] = unit == 1 ? "metre" : unit == 2 ? "radian" : "invalid";
    if (unit != 1 && unit != 2) {
        reading.problems.push_back({"scal-unit", "unit " + Num(unit) + " is not 1 or 2"});
    }
    // The search starts at 1, past the unit byte. The width runs up to the zero and the height
    // from there to the end of the chunk, with no zero after it.
    const std::uint32_t zero = data.FindZero(1);
    if (zero == data.size) {
        reading.problems.push_back(
            {"scal-separator", "sCAL has no zero byte between its width and height"});
        return reading;
    }
    const std::string width = data.Text(1, zero);
    const std::string height = data.Text(zero + 1, data.size);
    reading.fields["width"] = Latin1ToUtf8(width);
    reading.fields["height"] = Latin1ToUtf8(height);
    // The raw texts are tested, not the converted fields. An empty width or height has no digits
    // and fails here too.
    if (!IsPositiveNumber(width) || !IsPositiveNumber(height)) {
        reading.problems.push_back(
            {"scal-number", "the width and height are not both positive numbers"});
    }
    return reading;
}

ChunkReading ReadSter(ChunkData data, const ImageFacts&) {
    if (data.size != 1) {
        return LengthProblem("sTER", data.size, "1");
    }
    ChunkReading reading;
    // The number of an invalid mode appears in the problem message, not in the field.
    reading.fields["mode"] = data[0] == 0   ? "cross-fuse"
                             : data[0] == 1 ? "diverging-fuse"
                                            : "invalid";
    if (data[0] > 1) {
        reading.problems.push_back({"ster-mode", "layout mode " + Num(data[0]) + " is not 0 or 1"});
    }
    return reading;
}

ChunkReading ReadExif(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    reading.fields["bytes"] = data.size;
    // The size test stands first in each condition, so a chunk shorter than 4 bytes is not read
    // past its end and gets the header problem. The number 42 comes after the order mark in that
    // same byte order: 0, 42 for "MM" and 42, 0 for "II".
    const bool big =
        data.size >= 4 && data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42;
    const bool little =
        data.size >= 4 && data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0;
    if (big || little) {
        reading.fields["byteOrder"] = big ? "big-endian" : "little-endian";
    } else {
        reading.problems.push_back(
            {"exif-header", "eXIf does not begin with a TIFF header (\"MM\\0*\" or \"II*\\0\")"});
    }
    return reading;
}

ChunkReading ReadGifg(ChunkData data, const ImageFacts&) {
    if (data.size != 4) {
        return LengthProblem("gIFg", data.size, "4");
    }
    ChunkReading reading;
    reading.fields["disposal"] = data[0];
    reading.fields["userInput"] = data[1];
    // The delay is big-endian as PNG has it, unlike in a GIF file: the bytes 0, 10 mean 10.
    reading.fields["delay"] = BigEndian16(data.data + 2);
    return reading;
}

ChunkReading ReadIend(ChunkData data, const ImageFacts&) {
    // IEND carries no data, so any byte in it is a length problem and a good one gives an empty
    // reading.
    if (data.size != 0) {
        return LengthProblem("IEND", data.size, "0");
    }
    return {};
}

} // namespace orvane::tool::validate
