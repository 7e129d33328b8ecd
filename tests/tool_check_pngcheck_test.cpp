// orvane check against pngcheck, file by file: the suite, a set of byte mutations of suite files
// made here, and hand-made files with bad ancillary chunks. The verdicts (clean or not) agree,
// or the case is one of the known differences below, each with the side that is right.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <nlohmann/json.hpp>

#include "support/png_writer.h"
#include "support/read_all.h"
#include "support/suite_dir.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using json = nlohmann::ordered_json;
using test::Quote;

// The outcome of one pngcheck run, as CompareWithPngcheck and the known differences read it. A run
// that could not be started looks like a refusal with no message.
struct PngcheckRun {
    bool ok = false;
    std::string out;
};

// Asks the shell to look the program up without running it; its answer is thrown away and the exit
// status alone counts.
bool HavePngcheck() {
    return std::system("command -v pngcheck >/dev/null 2>&1") == 0;
}

PngcheckRun RunPngcheck(const std::string& path) {
    PngcheckRun run;
    // Standard error is joined to standard output because some known differences are recognised by
    // the wording of pngcheck's message, whichever stream carries it.
    FILE* pipe = ::popen(("pngcheck -q " + Quote(path) + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    // A line longer than the buffer arrives in pieces, which the appending puts together again.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.out += buffer;
    }
    // pclose gives the wait status, which is 0 just for a normal exit with status 0; a refusal and
    // a crash both leave ok false.
    run.ok = ::pclose(pipe) == 0;
    return run;
}

// One matching finding is enough, whatever else was found. The verdict is const, so its "findings"
// key must exist: a const lookup in this JSON library does not create a missing key.
bool HasCode(const json& verdict, const std::string& code) {
    for (const json& f : verdict["findings"]) {
        if (f["code"] == code) {
            return true;
        }
    }
    return false;
}

// Every finding's code is one of `codes`.
bool OnlyCodes(const json& verdict, std::initializer_list<const char*> codes) {
    // Without this an empty list would pass, as the loop below would have nothing to object to,
    // and a verdict that names no reason would count as explained.
    if (verdict["findings"].empty()) {
        return false;
    }
    for (const json& f : verdict["findings"]) {
        bool known = false;
        for (const char* code : codes) {
            known = known || f["code"] == code;
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

// Where check and pngcheck 3.0.3 give different verdicts, and why check's is the right one.
struct KnownDifference {
    const char* why;
    // Called just when the two verdicts differ, so a pngcheck refusal here already means that
    // check found the file clean, and the reverse. What decides is the rest of each condition: the
    // message or the finding codes.
    std::function<bool(const PngcheckRun&, const json&)> applies;
};

const std::vector<KnownDifference>& KnownDifferences() {
    // Built on the first call and kept for the whole run, so CompareWithPngcheck may hold a
    // pointer to an element. The entries are tried in order and the first that applies ends the
    // search; an overlap between two of them does no harm.
    static const std::vector<KnownDifference> differences = {
        {"pngcheck refuses tIME years up to 1970; the format sets no range on the year",
         [](const PngcheckRun& p, const json& v) {
             // The time-year-1970 case below comes here: its year bytes 0x07 0xB2 are 1970, and
             // check must call it clean.
             return !p.ok && v["clean"] == true &&
                    p.out.find("invalid tIME year") != std::string::npos;
         }},
        {"pngcheck does not count the image data: too little or too much for the header is "
         "refused by libpng and is against the format",
         [](const PngcheckRun& p, const json& v) {
             // OnlyCodes makes this narrow: a file with short image data and, say, a wrong gAMA
             // length that pngcheck accepted would not be excused.
             return p.ok && OnlyCodes(v, {"idat-too-short", "idat-too-long", "idat-after-stream"});
         }},
        {"pngcheck does not inflate iCCP, zTXt and compressed iTXt; data that does not inflate "
         "is no profile or text",
         [](const PngcheckRun& p, const json& v) {
             return p.ok && OnlyCodes(v, {"iccp-profile", "ztxt-inflate", "itxt-inflate"});
         }},
        {"pngcheck reads no further into eXIf, tEXt, iTXt and sPLT: an eXIf without its TIFF "
         "header, a tEXt without the zero byte after its keyword, iTXt that is not UTF-8 and "
         "an iTXt without its separators and two sPLT of one name are all against the format",
         [](const PngcheckRun& p, const json& v) {
             return p.ok && OnlyCodes(v, {"exif-header", "text-separator", "itxt-separator",
                                          "itxt-utf8", "splt-name-repeated"});
         }},
        {"pngcheck does not see a zlib stream of image data that stops before its end; the "
         "load itself cannot decode such an image",
         [](const PngcheckRun& p, const json& v) {
             // The problem text limits this to a stream that was cut off; other inflate failures
             // still have to be seen by both sides. It is looked up last, once the finding shows
             // that there was an inflate problem.
             return p.ok && OnlyCodes(v, {"idat-inflate"}) &&
                    v["inflation"]["problem"] == "the data ends before its zlib stream does";
         }},
        {"the tool's default limits for untrusted input refuse an image wider or taller than a "
         "million pixels, or a bitmap over 1 GiB; pngcheck has no such limits",
         [](const PngcheckRun& p, const json& v) {
             // The error text is read after the load-error code has been found, because && stops
             // before looking up a key that other verdicts may lack. The text then separates the
             // limits from every other load error.
             return p.ok && HasCode(v, "load-error") &&
                    v["error"].get<std::string>().find("default limit") != std::string::npos;
         }},
        {"the load refuses a critical chunk it does not know, as a decoder must; pngcheck "
         "accepts a private one",
         [](const PngcheckRun& p, const json& v) {
             return p.ok && HasCode(v, "unknown-critical-chunk");
         }},
        {"pngcheck does not know the chunks added to the format since (cICP, mDCV, cLLI) and "
         "the registered dSIG, and refuses them as unknown public chunks",
         [](const PngcheckRun& p, const json& v) {
             // The message is needed here, since a clean verdict against a refusal could also come
             // from a real disagreement about another chunk.
             return !p.ok && v["clean"] == true &&
                    p.out.find("unknown, public chunk") != std::string::npos;
         }},
    };
    return differences;
}

// Checks every file with one run of the tool and compares each verdict with pngcheck's; returns
// the verdicts.
std::vector<json> CompareWithPngcheck(const std::vector<std::string>& paths) {
    std::string args;
    for (const std::string& path : paths) {
        args += " " + Quote(path);
    }
    // The exit status is not compared, because damaged files are expected among the paths. What is
    // relied on is one line of JSON for each path, in the order of the arguments.
    const test::ToolRun run = test::RunTool("check --json" + args);
    const std::vector<std::string> lines = test::Lines(run.out);
    std::vector<json> verdicts;
    EXPECT_EQ(lines.size(), paths.size()) << run.err;
    // With a different number of lines no line can be matched to its file, so nothing is compared.
    // The caller gets an empty list, and the failure is already recorded above.
    if (lines.size() != paths.size()) {
        return verdicts;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const json verdict = json::parse(lines[i]);
        // Stored before the comparison, which may skip the rest of the pass, so that verdict i
        // belongs to path i for the caller.
        verdicts.push_back(verdict);
        const PngcheckRun theirs = RunPngcheck(paths[i]);
        // Both clean or both not: the reasons may still differ, as only the verdicts are compared
        // here.
        if (theirs.ok == verdict["clean"].get<bool>()) {
            continue;
        }
        const KnownDifference* known = nullptr;
        for (const KnownDifference& d : KnownDifferences()) {
            if (d.applies(theirs, verdict)) {
                known = &d;
                break;
            }
        }
        // A non-fatal check, so one unexplained file does not hide the rest. A fatal one would not
        // compile here, as it returns without a value.
        EXPECT_NE(known, nullptr) << paths[i] << "\n  pngcheck: " << theirs.out
                                  << "  check:    " << lines[i];
    }
    return verdicts;
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in: inside a helper they
// would leave the helper and the test would go on. It therefore belongs at the top of a test body.
// Any value of CI counts, even an empty one.
#define SKIP_WITHOUT_PNGCHECK()                                                                    \
    if (!HavePngcheck()) {                                                                         \
        if (std::getenv("CI") != nullptr) {                                                        \
            FAIL() << "pngcheck is not installed; CI installs it (scripts/lib.sh)";                \
        }                                                                                          \
        GTEST_SKIP() << "pngcheck is not installed: nothing to compare with";                      \
    }

TEST(CheckAgainstPngcheck, TheSuite) {
    SKIP_WITHOUT_PNGCHECK();
    std::vector<std::string> paths;
    // All the files take part here, including the deliberately broken ones whose names start with
    // x, so that refusals are compared as well as acceptances.
    for (const auto& file : test::SuiteFiles()) {
        paths.push_back(file.string());
    }
    CompareWithPngcheck(paths);
}

// A small deterministic generator (splitmix64), the same on every platform.
struct Mixer {
    // The seed at first, then moved on by every call. The whole sequence follows from it, so an
    // added or removed call to Next changes all the draws that come after.
    std::uint64_t state;
    std::uint64_t Next() {
        // The addition and the multiplications are meant to wrap modulo 2^64, which unsigned
        // arithmetic guarantees.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
};

// Needs four readable bytes at the position; the loop in FixCrcAround makes sure of that before
// calling.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Rewrites the CRC of the record that holds byte `at`, when `at` lies in its type or data.
void FixCrcAround(Bytes& file, std::size_t at) {
    // Walks record by record from behind the 8-byte signature. In a usual file IHDR starts at 8,
    // its type at 12, its 13 data bytes at 16 and its CRC at 29.
    std::size_t record = 8;
    // Twelve bytes are the least a record takes: length, type and CRC, four each.
    while (record + 12 <= file.size()) {
        const std::uint32_t length = Be32(file, record);
        // The damage may be in the length itself and point past the end of the file; then no
        // record boundary can be found and the file stays as it is. The loop condition keeps the
        // subtraction from going below zero.
        if (length > file.size() - record - 12) {
            return;
        }
        const std::size_t crcAt = record + 8 + length;
        // A byte in a length or CRC field matches no record, so such damage is left in place:
        // recomputing the CRC would undo a hit on the CRC.
        if (at >= record + 4 && at < crcAt) {
            const std::string type(file.begin() + record + 4, file.begin() + record + 8);
            const Bytes data(file.begin() + record + 8, file.begin() + crcAt);
            const std::uint32_t crc = test::ChunkCrc(type, data);
            for (int k = 0; k < 4; ++k) {
                // Highest byte first, as PNG stores its numbers: k = 0 shifts by 24, k = 3 by 0.
                file[crcAt + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
            }
            return;
        }
        record = crcAt + 4;
    }
}

TEST(CheckAgainstPngcheck, ThreeHundredMutations) {
    SKIP_WITHOUT_PNGCHECK();
    std::vector<Bytes> originals;
    for (const auto& file : test::SuiteFiles()) {
        // Starts from the files that are not broken by design, so that the fault in each mutant is
        // the one made below.
        if (file.filename().string().front() != 'x') {
            originals.push_back(test::ReadAll(file.string()));
        }
    }
    test::TempDir dir;
    // The fixed seed, with the sorted file list, gives the same 300 files on every run, so a
    // failing mutant can be reproduced by its number.
    Mixer mix{24};
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        // The copy leaves the original whole for later draws. The calls to Next stand in separate
        // statements, which fixes the order of the draws.
        Bytes file = originals[mix.Next() % originals.size()];
        // Past the signature, whose damage every reader sees alike.
        const std::size_t at = 8 + mix.Next() % (file.size() - 8);
        // The mask is 1 to 255 and never 0, so the byte is sure to change.
        file[at] ^= static_cast<std::uint8_t>(1 + mix.Next() % 255);
        // Most with the CRC made right again, so that the damage itself is what is judged.
        if (i % 4 != 0) {
            FixCrcAround(file, at);
        }
        paths.push_back(dir.Write("mutant" + std::to_string(i) + ".png", file));
    }
    CompareWithPngcheck(paths);
}

// Big-endian, as chunk data needs it: 45455 is 0xB18F and becomes 0, 0, 0xB1, 0x8F.
Bytes U32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Copies by the string's length, so zero bytes inside survive. A literal that contains one must
// come as a std::string with its length given, or it would end at the first zero.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// An inner brace such as {0, 0} is taken as a Bytes of those values, which lets a chunk be written
// field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A chunk to place in a test image. Image hands both parts on unchecked, so a case can use a type
// or data that breaks the format.
struct ChunkOfImage {
    std::string type;
    Bytes data;
};

// A 2 x 2 image of the colour type (a two-entry palette for type 3) with the chunks before
// PLTE, between PLTE and IDAT and after IDAT; `rows` replaces the image data's rows.
Bytes Image(std::uint8_t colorType, const std::vector<ChunkOfImage>& beforePlte,
            const std::vector<ChunkOfImage>& beforeIdat = {},
            const std::vector<ChunkOfImage>& afterIdat = {}, std::optional<Bytes> rows = {},
            std::uint8_t depth = 8) {
    test::PngWriter png;
    png.Ihdr(2, 2, depth, colorType);
    for (const ChunkOfImage& c : beforePlte) {
        png.Chunk(c.type, c.data);
    }
    if (colorType == 3) {
        // Two black entries, so index 2 is the first outside; the bkgd-index-outside case uses it.
        png.Chunk("PLTE", Bytes(6, 0));
    }
    for (const ChunkOfImage& c : beforeIdat) {
        png.Chunk(c.type, c.data);
    }
    // One more byte for the filter type in front of each row. Two 8-bit RGB pixels take 6 + 1 = 7
    // bytes, so the default image is 14 zero bytes: filter type 0 and black samples.
    const std::size_t row = test::RawRowBytes(2, depth, colorType) + 1;
    // The replacement is deflated as it stands, filter bytes included. For the 14-byte RGB image
    // the cases pass 7 bytes as too little and 21 as too much.
    png.Idat(test::Deflate(rows ? *rows : Bytes(2 * row, 0)));
    for (const ChunkOfImage& c : afterIdat) {
        png.Chunk(c.type, c.data);
    }
    return png.Iend().bytes();
}

TEST(CheckAgainstPngcheck, HandMadeAncillaryChunks) {
    SKIP_WITHOUT_PNGCHECK();
    // Year 0x07D0, which is 2000, then month, day, hour, minute and second.
    const Bytes time2000 = {0x07, 0xD0, 1, 1, 0, 0, 0};
    // White point, red, green and blue as x and y pairs in units of 1/100000, so 31270 stands for
    // 0.3127. Eight values of four bytes make 32, one more than the chrm-length case supplies.
    const Bytes chrm = Cat({U32(31270), U32(32900), U32(64000), U32(33000), U32(30000), U32(60000),
                            U32(15000), U32(6000)});
    // Two hundred letters and no real colour profile: iccp-good expects it to pass, so these cases
    // turn on whether the data inflates.
    const Bytes profile = test::Deflate(Bytes(200, 'a'));
    struct Case {
        // Also the name of the file written for the case, so it must differ from all the others.
        const char* name;
        const char* code; ///< the finding check must give; "" for a clean file
        Bytes file;
    };
    // Most cases spoil one thing in an otherwise good image. Some sit next to a limit: second 60
    // is clean and 61 is not, an 80-byte keyword is too long, and sbit-grey-4-bit-5 claims 5
    // significant bits at depth 4. In chrm-white-outside x and y are 0.8 each and add up to more
    // than 1. For colour type 2 no PLTE is written, so the first two chunk lists simply follow
    // each other. A new case needs either the code it must produce or "" for clean.
    const Case cases[] = {
        {"good-everything", "",
         Image(2, {{"gAMA", U32(45455)}, {"cHRM", chrm}, {"sBIT", {5, 6, 5}}},
               {{"bKGD", Bytes(6, 0)}, {"pHYs", Cat({U32(2835), U32(2835), {1}})}},
               {{"tIME", time2000}, {"tEXt", Text(std::string("Title\0x", 7))}})},
        {"gama-zero", "gama-zero", Image(2, {{"gAMA", U32(0)}})},
        {"gama-length-5", "gama-length", Image(2, {{"gAMA", {0, 0, 0, 1, 0}}})},
        {"gama-twice", "gama-repeated", Image(2, {{"gAMA", U32(45455)}, {"gAMA", U32(45455)}})},
        {"gama-after-plte", "gama-after-plte", Image(3, {}, {{"gAMA", U32(45455)}})},
        {"gama-after-idat", "gama-after-idat", Image(2, {}, {}, {{"gAMA", U32(45455)}})},
        {"chrm-white-outside", "chrm-point",
         Image(2, {{"cHRM", Cat({U32(80000), U32(80000), Bytes(24, 0)})}})},
        {"chrm-length", "chrm-length", Image(2, {{"cHRM", Bytes(31, 0)}})},
        {"srgb-intent-9", "srgb-intent", Image(2, {{"sRGB", {9}}})},
        {"srgb-length-2", "srgb-length", Image(2, {{"sRGB", {0, 0}}})},
        {"srgb-and-iccp", "srgb-with-iccp",
         Image(2, {{"sRGB", {0}}, {"iCCP", Cat({Text("p"), {0, 0}, profile})}})},
        {"iccp-good", "", Image(2, {{"iCCP", Cat({Text("p"), {0, 0}, profile})}})},
        {"iccp-method-1", "iccp-compression",
         Image(2, {{"iCCP", Cat({Text("p"), {0, 1}, profile})}})},
        {"iccp-no-name", "keyword-empty", Image(2, {{"iCCP", Cat({{0, 0}, profile})}})},
        {"iccp-not-deflate", "iccp-profile",
         Image(2, {{"iCCP", Cat({Text("p"), {0, 0}, Text("xyz")})}})},
        {"sbit-zero", "sbit-range", Image(2, {{"sBIT", {0, 1, 1}}})},
        {"sbit-over-depth", "sbit-range", Image(2, {{"sBIT", {9, 1, 1}}})},
        {"sbit-length", "sbit-length", Image(2, {{"sBIT", {1, 1}}})},
        {"sbit-grey-4-bit-5", "sbit-range", Image(0, {{"sBIT", {5}}}, {}, {}, {}, 4)},
        {"bkgd-length", "bkgd-length", Image(2, {{"bKGD", {0, 1}}})},
        {"bkgd-index-outside", "bkgd-index", Image(3, {}, {{"bKGD", {2}}})},
        {"hist-length", "hist-length", Image(3, {}, {{"hIST", {0, 1}}})},
        {"hist-without-plte", "hist-before-plte", Image(2, {{"hIST", {0, 1}}})},
        {"trns-grey-length-1", "trns-length", Image(0, {{"tRNS", {0}}})},
        {"trns-rgb-length-5", "trns-length", Image(2, {{"tRNS", Bytes(5, 0)}})},
        {"trns-twice", "trns-repeated", Image(2, {{"tRNS", Bytes(6, 0)}, {"tRNS", Bytes(6, 0)}})},
        {"phys-length-3", "phys-length", Image(2, {{"pHYs", {0, 0, 0}}})},
        {"phys-unit-2", "phys-unit", Image(2, {{"pHYs", Cat({U32(1), U32(1), {2}})}})},
        {"phys-after-idat", "phys-after-idat",
         Image(2, {}, {}, {{"pHYs", Cat({U32(1), U32(1), {1}})}})},
        {"splt-depth-7", "splt-depth", Image(2, {{"sPLT", Cat({Text("p"), {0, 7}, Bytes(6, 0)})}})},
        {"splt-entries", "splt-length",
         Image(2, {{"sPLT", Cat({Text("p"), {0, 8}, Bytes(7, 0)})}})},
        {"splt-same-name", "splt-name-repeated",
         Image(2, {{"sPLT", Cat({Text("p"), {0, 8}, Bytes(6, 0)})},
                   {"sPLT", Cat({Text("p"), {0, 8}, Bytes(6, 0)})}})},
        {"time-month-13", "time-range", Image(2, {}, {}, {{"tIME", {0x07, 0xD0, 13, 1, 0, 0, 0}}})},
        {"time-second-61", "time-range",
         Image(2, {}, {}, {{"tIME", {0x07, 0xD0, 1, 1, 0, 0, 61}}})},
        {"time-leap-second", "", Image(2, {}, {}, {{"tIME", {0x07, 0xD0, 1, 1, 0, 0, 60}}})},
        {"time-year-1970", "", Image(2, {}, {}, {{"tIME", {0x07, 0xB2, 1, 1, 0, 0, 0}}})},
        {"time-twice", "time-repeated", Image(2, {}, {}, {{"tIME", time2000}, {"tIME", time2000}})},
        {"text-empty-keyword", "keyword-empty",
         Image(2, {}, {}, {{"tEXt", Text(std::string("\0abc", 4))}})},
        {"text-keyword-80", "keyword-length",
         Image(2, {}, {}, {{"tEXt", Cat({Bytes(80, 'a'), {0}, Text("b")})}})},
        {"text-keyword-spaces", "keyword-space",
         Image(2, {}, {}, {{"tEXt", Text(std::string(" a\0b", 4))}})},
        {"text-keyword-control", "keyword-character",
         Image(2, {}, {}, {{"tEXt", Text(std::string("a\1b\0b", 5))}})},
        {"text-zero-in-text", "text-text-zero",
         Image(2, {}, {}, {{"tEXt", Text(std::string("a\0b\0c", 5))}})},
        {"text-no-separator", "text-separator", Image(2, {}, {}, {{"tEXt", Text("abc")}})},
        {"ztxt-method-1", "ztxt-compression",
         Image(2, {}, {}, {{"zTXt", Cat({Text("a"), {0, 1}, test::Deflate(Text("x"))})}})},
        {"ztxt-not-deflate", "ztxt-inflate",
         Image(2, {}, {}, {{"zTXt", Cat({Text("a"), {0, 0}, Text("xyz")})}})},
        {"itxt-good", "",
         Image(2, {}, {},
               {{"iTXt", Cat({Text("a"),
                              {0, 1, 0},
                              Text("en"),
                              {0, 0},
                              test::Deflate(Text("\xC3\xA9t\xC3\xA9"))})}})},
        {"itxt-flag-2", "itxt-compression-flag",
         Image(2, {}, {}, {{"iTXt", Cat({Text("a"), {0, 2, 0, 0, 0}, Text("x")})}})},
        {"itxt-not-utf8", "itxt-utf8",
         Image(2, {}, {}, {{"iTXt", Cat({Text("a"), {0, 0, 0, 0, 0}, {0xFF, 0xFE}})}})},
        {"offs-unit-2", "offs-unit", Image(2, {{"oFFs", Cat({U32(1), U32(1), {2}})}})},
        {"pcal-parameters", "pcal-parameters",
         Image(2, {{"pCAL", Cat({Text("p"),
                                 {0},
                                 U32(0),
                                 U32(1),
                                 {0, 3},
                                 Text("u"),
                                 {0},
                                 Text("0"),
                                 {0},
                                 Text("1"),
                                 {0},
                                 Text("2")})}})},
        {"scal-zero", "scal-number", Image(2, {{"sCAL", Cat({{1}, Text("0"), {0}, Text("1")})}})},
        {"scal-not-a-number", "scal-number",
         Image(2, {{"sCAL", Cat({{1}, Text("a"), {0}, Text("1")})}})},
        {"scal-unit-3", "scal-unit", Image(2, {{"sCAL", Cat({{3}, Text("1"), {0}, Text("1")})}})},
        {"ster-mode-2", "ster-mode", Image(2, {{"sTER", {2}}})},
        {"exif-twice", "exif-repeated",
         Image(2, {{"eXIf", Text(std::string("MM\0*\0\0\0\x08", 8))},
                   {"eXIf", Text(std::string("MM\0*\0\0\0\x08", 8))}})},
        {"exif-no-tiff-header", "exif-header", Image(2, {{"eXIf", Text("XXXX")}})},
        {"cicp-good", "", Image(2, {{"cICP", {1, 13, 0, 1}}})},
        {"unknown-public", "unknown-public-chunk", Image(2, {{"tSTa", {}}})},
        {"filter-type-7", "idat-filter-type",
         Image(2, {}, {}, {}, Cat({{7}, Bytes(6, 0), {0}, Bytes(6, 0)}))},
        {"too-little-data", "idat-too-short", Image(2, {}, {}, {}, Bytes(7, 0))},
        {"too-much-data", "idat-too-long", Image(2, {}, {}, {}, Bytes(21, 0))},
        {"no-idat", "no-idat", test::PngWriter().Ihdr(2, 2, 8, 2).Iend().bytes()},
        {"iend-length-1", "iend-length",
         test::PngWriter().Ihdr(1, 1, 8, 0).Idat(test::Deflate({0, 0})).Chunk("IEND", {1}).bytes()},
    };
    // Must outlive the comparison, as both programs open the files by path.
    test::TempDir dir;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(dir.Write(std::string(c.name) + ".png", c.file));
    }
    const std::vector<json> verdicts = CompareWithPngcheck(paths);
    // Fatal, because after a failed run the list is empty and the loop below would check nothing.
    // It also keeps the index into the cases in range.
    ASSERT_EQ(verdicts.size(), std::size(cases));
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        // CompareWithPngcheck has judged clean or not; this adds the reason. Further findings
        // beside the expected one are allowed, while a case without a code must have a clean
        // verdict.
        const std::string code = cases[i].code;
        if (code.empty()) {
            EXPECT_EQ(verdicts[i]["clean"], true) << verdicts[i].dump();
        } else {
            EXPECT_TRUE(HasCode(verdicts[i], code)) << code << ": " << verdicts[i].dump();
        }
    }
}

// basn2c08 with its height raised to 64 and its CRC made right: half the rows the header asks
// for. The load keeps its own rule (a short stream fills with zeros and succeeds); check says so.
TEST(CheckAgainstPngcheck, AHeaderTallerThanItsData) {
    // This test runs without pngcheck, since it compares two commands of the tool with each other
    // and with fixed text.
    Bytes file = test::ReadAll((test::SuiteDir() / "basn2c08.png").string());
    // Signature, then length and type, then the width, then the last of the height's four bytes:
    // index 23.
    file[8 + 8 + 4 + 3] = 64; // the low byte of the height, in IHDR's data
    // Any position within IHDR's type or data would do. With the CRC matching again, the amount of
    // image data is what remains wrong.
    FixCrcAround(file, 8 + 8 + 4);
    test::TempDir dir;
    const std::string path = dir.Write("tall.png", file);
    const test::ToolRun run = test::RunTool("check " + Quote(path));
    EXPECT_EQ(run.status, 1);
    // Each row is 32 pixels of 3 bytes and a filter byte, 97 in all: 32 rows give 3104 bytes and
    // 64 rows need 6208.
    EXPECT_NE(run.out.find("FAILED: idat-too-short: not enough image data: it inflates to 3104 "
                           "bytes, the header asks for 6208 (chunk 3, IDAT, at offset 49)"),
              std::string::npos)
        << run.out;
    // The same file through the load, which must succeed and report the raised height.
    const json info = json::parse(test::RunTool("info --json " + Quote(path)).out);
    EXPECT_EQ(info["result"], "pngeSucceeded");
    EXPECT_EQ(info["height"], 64);
}

} // namespace
} // namespace orvane
