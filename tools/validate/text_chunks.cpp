// The text chunks: tEXt (Latin-1), zTXt (compressed Latin-1) and iTXt (UTF-8, compressed or
// not, with a language tag and a translated keyword).
#include "tools/validate/chunk_readers.h"
#include "tools/validate/inflate_stream.h"
#include "tools/validate/keyword.h"

namespace orvane::tool::validate {

namespace {

// A bound on what a compressed text inflates to.
constexpr std::size_t kMaxTextBytes = 64u << 20;

void Add(Problems& to, Problems from) {
    for (Problem& p : from) {
        to.push_back(std::move(p));
    }
}

// The keyword up to the first zero byte, checked; the position of that byte in `zero`, or
// nothing when there is no zero byte (a problem then).
bool ReadKeyword(ChunkData data, const char* type, ChunkReading& reading, std::uint32_t& zero) {
    // FindZero gives data.size when there is no zero byte, so the whole chunk is then taken as the
    // keyword and still checked before the missing separator is reported.
    zero = data.FindZero(0);
    const std::string keyword = data.Text(0, zero);
    Add(reading.problems, KeywordProblems(keyword, type));
    reading.fields["keyword"] = Latin1ToUtf8(keyword);
    if (zero == data.size) {
        reading.problems.push_back({CodePrefix(type) + "-separator",
                                    std::string(type) + " has no zero byte after its keyword"});
        return false;
    }
    return true;
}

std::string Num(std::uint64_t value) {
    return std::to_string(value);
}

// The compressed text from `from` to the end, inflated; false (with a problem) when it fails.
bool Inflated(ChunkData data, std::uint32_t from, const char* type, ChunkReading& reading,
              std::string& text) {
    InflateState state;
    // Callers pass a `from` of at most data.size, so the length cannot wrap; at data.size the
    // input is empty.
    const Bytes bytes = InflateWhole(data.data + from, data.size - from, kMaxTextBytes, state);
    if (!state.problem.empty()) {
        reading.problems.push_back({CodePrefix(type) + "-inflate",
                                    "the compressed text does not inflate: " + state.problem});
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Only a zero byte is a problem here. The text is recorded all the same, so a reader of the fields
// sees what the chunk holds.
void CheckLatin1Text(const std::string& text, const char* type, ChunkReading& reading) {
    if (text.find('\0') != std::string::npos) {
        reading.problems.push_back(
            {CodePrefix(type) + "-text-zero", std::string(type) + " text holds a zero byte"});
    }
    reading.fields["text"] = Latin1ToUtf8(text);
}

} // namespace

ChunkReading ReadText(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    std::uint32_t zero = 0;
    if (ReadKeyword(data, "tEXt", reading, zero)) {
        // ReadKeyword returned true, so zero is below data.size and zero + 1 is at most data.size;
        // when they are equal the text is empty, which is not reported here.
        CheckLatin1Text(data.Text(zero + 1, data.size), "tEXt", reading);
    }
    return reading;
}

ChunkReading ReadZtxt(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    std::uint32_t zero = 0;
    if (!ReadKeyword(data, "zTXt", reading, zero)) {
        return reading;
    }
    // The method byte follows the separator. With a five-letter keyword zero is 5, so a chunk of 6
    // bytes ends before it and one of 7 has it.
    if (zero + 1 >= data.size) {
        reading.problems.push_back({"ztxt-length", "zTXt ends before its compression method"});
        return reading;
    }
    const std::uint8_t method = data[zero + 1];
    // Bytes packed by another method cannot be inflated, so reading stops here with the keyword as
    // the only field.
    if (method != 0) {
        reading.problems.push_back(
            {"ztxt-compression", "compression method " + Num(method) + " is not 0"});
        return reading;
    }
    std::string text;
    if (Inflated(data, zero + 2, "zTXt", reading, text)) {
        CheckLatin1Text(text, "zTXt", reading);
    }
    return reading;
}

ChunkReading ReadItxt(ChunkData data, const ImageFacts&) {
    ChunkReading reading;
    std::uint32_t zero = 0;
    if (!ReadKeyword(data, "iTXt", reading, zero)) {
        return reading;
    }
    const std::uint32_t flagAt = zero + 1;
    // Both the flag and the method must be there before either is read: with zero at 5, flagAt is
    // 6 and the chunk needs at least 8 bytes.
    if (flagAt + 2 > data.size) {
        reading.problems.push_back(
            {"itxt-length", "iTXt ends before its compression flag and method"});
        return reading;
    }
    const std::uint8_t flag = data[flagAt];
    const std::uint8_t method = data[flagAt + 1];
    reading.fields["compressed"] = flag == 1;
    // A bad flag or method does not end the reading, since the language tag and translated keyword
    // are not compressed and can still be checked. The text itself is held back further down.
    if (flag > 1) {
        reading.problems.push_back(
            {"itxt-compression-flag", "compression flag " + Num(flag) + " is not 0 or 1"});
    }
    if (method != 0) {
        reading.problems.push_back(
            {"itxt-compression", "compression method " + Num(method) + " is not 0"});
    }
    const std::uint32_t languageEnd = data.FindZero(flagAt + 2);
    // When the language tag has no zero byte the second search is skipped, as it would start past
    // the end; translatedEnd is then data.size, and the one test below covers either missing
    // separator.
    const std::uint32_t translatedEnd =
        languageEnd < data.size ? data.FindZero(languageEnd + 1) : data.size;
    if (translatedEnd >= data.size) {
        reading.problems.push_back(
            {"itxt-separator", "iTXt lacks the zero bytes after its language tag and translated "
                               "keyword"});
        return reading;
    }
    const std::string language = data.Text(flagAt + 2, languageEnd);
    const std::string translated = data.Text(languageEnd + 1, translatedEnd);
    reading.fields["language"] = Latin1ToUtf8(language);
    // Bytes that are not UTF-8 are converted as if they were Latin-1, so the field can still show
    // them next to the problem.
    reading.fields["translatedKeyword"] =
        IsUtf8(translated) ? translated : Latin1ToUtf8(translated);
    if (!IsUtf8(translated)) {
        reading.problems.push_back({"itxt-utf8", "the translated keyword is not UTF-8"});
    }
    // Any problem so far, one in the keyword included, leaves the text unread. Past this point the
    // flag is 0 or 1 and the method is 0, which the branch below relies on.
    if (!reading.problems.empty()) {
        return reading;
    }
    std::string text;
    if (flag == 1) {
        if (!Inflated(data, translatedEnd + 1, "iTXt", reading, text)) {
            return reading;
        }
    } else {
        // Nothing ends the text but the end of the chunk; when the separator is the last byte the
        // text is empty.
        text = data.Text(translatedEnd + 1, data.size);
    }
    if (!IsUtf8(text)) {
        reading.problems.push_back({"itxt-utf8", "the text is not UTF-8"});
        reading.fields["text"] = Latin1ToUtf8(text);
    } else {
        reading.fields["text"] = text;
    }
    return reading;
}

} // namespace orvane::tool::validate
