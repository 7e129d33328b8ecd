#include "tools/decode_switches.h"

#include <CLI/CLI.hpp>

namespace orvane::tool {

namespace {

// Accepts a whole number of at least 1 (after the size suffix, if any, was applied).
const CLI::Validator kAtLeastOne(
    [](std::string& text) {
        std::int64_t value = 0;
        return CLI::detail::lexical_cast(text, value) && value >= 1
                   ? std::string{}
                   : "expected a whole number of at least 1, got \"" + text + "\"";
    },
    "");

// Stands for the validator `make` returns, made only when the parser uses it: to take a value
// given, or to describe the option in a usage. CLI11's size and range validators cost more to
// make than the rest of a subcommand's options, and most runs give neither option.
template <typename Make>
class Deferred : public CLI::Validator {
public:
    explicit Deferred(Make make) {
        desc_function_ = [make] { return make().get_description(); };
        func_ = [make](std::string& text) { return make()(text); };
    }
};

} // namespace

void AddDecodeSwitches(CLI::App& app, DecodeSwitches& switches) {
    app.add_flag("--interlaced", switches.interlaced,
                 "decode interlaced images (by default they load without pixels)");
    app.add_flag("--color-key", switches.colorKey,
                 "make pixels of a grey or RGB image that equal its tRNS colour transparent");
    app.add_flag("--extended", switches.both, "both --interlaced and --color-key");
    app.add_option("--max-pixels", switches.maxPixels,
                   "refuse to decode an image wider or taller than N pixels")
        ->type_name("N")
        ->check(kAtLeastOne);
    app.add_option("--max-memory", switches.maxMemory,
                   "refuse to decode an image whose bitmap takes more than SIZE bytes "
                   "(k, m, g: powers of 1024)")
        ->type_name("SIZE")
        ->transform(Deferred([] { return CLI::AsSizeValue(false); }))
        ->check(kAtLeastOne);
    app.add_flag("--no-limits", switches.noLimits,
                 "none of the default limits for untrusted input (a side of 1000000 pixels, a "
                 "bitmap of 1g); --max-pixels and --max-memory still apply");
    app.add_option("--threads", switches.threads,
                   "threads a load may use: 1 keeps it on one thread, 0 (the default) lets it "
                   "choose")
        ->type_name("N")
        ->check(Deferred([] { return CLI::Range(0, 64); }));
}

LoadOptions ToLoadOptions(const DecodeSwitches& switches) {
    LoadOptions options;
    options.DecodeInterlaced = switches.interlaced || switches.both;
    options.ColorKey = switches.colorKey || switches.both;
    const std::int64_t pixels =
        switches.maxPixels > 0 ? switches.maxPixels : (switches.noLimits ? 0 : kDefaultMaxPixels);
    const std::int64_t memory =
        switches.maxMemory > 0 ? switches.maxMemory : (switches.noLimits ? 0 : kDefaultMaxMemory);
    if (pixels > 0) {
        options.MaxWidth = pixels;
        options.MaxHeight = pixels;
    }
    if (memory > 0) {
        options.MaxBitmapBytes = memory;
    }
    options.Threads = switches.threads;
    return options;
}

// The load's own sentences for its limits: "larger than the limit of W x H" for a side,
// "more than the limit of N" for the bitmap, each with the limit that was in force.
constexpr const char* kSideLimit = "larger than the limit of ";
constexpr const char* kMemoryLimit = "more than the limit of ";

bool RefusedByLimit(const std::string& error) {
    return error.find(kSideLimit) != std::string::npos ||
           error.find(kMemoryLimit) != std::string::npos;
}

std::string DefaultLimitHint(const DecodeSwitches& switches, const std::string& error) {
    if (switches.noLimits) {
        return "";
    }
    const std::string side =
        kSideLimit + std::to_string(kDefaultMaxPixels) + " x " + std::to_string(kDefaultMaxPixels);
    const std::string memory = kMemoryLimit + std::to_string(kDefaultMaxMemory);
    const char* lift = nullptr;
    if (switches.maxPixels == 0 && error.find(side) != std::string::npos) {
        lift = "--max-pixels N";
    } else if (switches.maxMemory == 0 && error.find(memory) != std::string::npos) {
        lift = "--max-memory SIZE";
    }
    if (lift == nullptr) {
        return "";
    }
    return std::string("the tool's default limit for untrusted input (") + lift +
           " or --no-limits lifts it)";
}

nlohmann::ordered_json OptionsJson(const orvane::LoadOptions& options) {
    const auto limit = [](std::int64_t value) {
        return value < kLargestImageSize ? nlohmann::ordered_json(value) : nullptr;
    };
    return {
        {"interlaced", options.DecodeInterlaced},
        {"colorKey", options.ColorKey},
        {"maxWidth", limit(options.MaxWidth)},
        {"maxHeight", limit(options.MaxHeight)},
        {"maxBitmapBytes", limit(options.MaxBitmapBytes)},
    };
}

} // namespace orvane::tool
