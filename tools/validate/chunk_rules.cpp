#include "tools/validate/chunk_rules.h"

#include <array>

namespace orvane::tool::validate {

namespace {

// The critical chunks are the load's (a second IHDR or PLTE is its refusal); they stand here so
// that the table knows every chunk of the format.
constexpr std::array<ChunkRule, 32> kRules = {{
    {"IHDR", Place::Anywhere, false, nullptr},
    {"PLTE", Place::Anywhere, false, nullptr},
    {"IDAT", Place::Anywhere, false, nullptr},
    {"IEND", Place::Anywhere, true, ReadIend},
    {"cHRM", Place::BeforePlte, true, ReadChrm},
    {"gAMA", Place::BeforePlte, true, ReadGama},
    {"iCCP", Place::BeforePlte, true, ReadIccp},
    {"sBIT", Place::BeforePlte, true, ReadSbit},
    {"sRGB", Place::BeforePlte, true, ReadSrgb},
    {"cICP", Place::BeforePlte, true, ReadCicp},
    {"mDCV", Place::BeforePlte, true, ReadMdcv},
    {"cLLI", Place::BeforePlte, true, ReadClli},
    {"bKGD", Place::AfterPlte, true, ReadBkgd},
    {"hIST", Place::AfterPlteRequired, true, ReadHist},
    {"tRNS", Place::AfterPlte, true, ReadTrns},
    {"pHYs", Place::BeforeIdat, true, ReadPhys},
    {"sPLT", Place::BeforeIdat, false, ReadSplt},
    {"oFFs", Place::BeforeIdat, true, ReadOffs},
    {"pCAL", Place::BeforeIdat, true, ReadPcal},
    {"sCAL", Place::BeforeIdat, true, ReadScal},
    {"sTER", Place::BeforeIdat, true, ReadSter},
    {"tIME", Place::Anywhere, true, ReadTime},
    {"eXIf", Place::Anywhere, true, ReadExif},
    {"tEXt", Place::Anywhere, false, ReadText},
    {"zTXt", Place::Anywhere, false, ReadZtxt},
    {"iTXt", Place::Anywhere, false, ReadItxt},
    {"gIFg", Place::Anywhere, false, ReadGifg},
    {"gIFx", Place::Anywhere, false, nullptr},
    {"gIFt", Place::Anywhere, false, nullptr},
    {"fRAc", Place::Anywhere, false, nullptr},
    {"dSIG", Place::Anywhere, false, nullptr},
    {"acTL", Place::BeforeIdat, true, nullptr},
}};

// Animation chunks beside acTL, placed by their own rules, which are not checked here.
constexpr std::array<const char*, 2> kAnimationTypes = {"fcTL", "fdAT"};

} // namespace

const ChunkRule* RuleOf(const std::string& type) {
    for (const ChunkRule& rule : kRules) {
        if (type == rule.type) {
            return &rule;
        }
    }
    return nullptr;
}

bool IsUnknownPublicType(const std::string& type) {
    if (type.size() != 4 || RuleOf(type) != nullptr) {
        return false;
    }
    for (const char* known : kAnimationTypes) {
        if (type == known) {
            return false;
        }
    }
    // Unknown critical chunks are the load's to refuse.
    const auto first = static_cast<unsigned char>(type[0]);
    const auto second = static_cast<unsigned char>(type[1]);
    return first >= 'a' && first <= 'z' && second >= 'A' && second <= 'Z';
}

} // namespace orvane::tool::validate
