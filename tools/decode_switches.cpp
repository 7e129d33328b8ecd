#include "tools/decode_switches.h"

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
        ->transform(CLI::AsSizeValue(false))
        ->check(kAtLeastOne);
    app.add_option("--threads", switches.threads,
                   "threads a load may use: 1 keeps it on one thread, 0 (the default) lets it "
                   "choose")
        ->type_name("N")
        ->check(CLI::Range(0, 64));
}

orvane::LoadOptions ToLoadOptions(const DecodeSwitches& switches) {
    orvane::LoadOptions options;
    options.DecodeInterlaced = switches.interlaced || switches.both;
    options.ColorKey = switches.colorKey || switches.both;
    if (switches.maxPixels > 0) {
        options.MaxWidth = switches.maxPixels;
        options.MaxHeight = switches.maxPixels;
    }
    if (switches.maxMemory > 0) {
        options.MaxBitmapBytes = switches.maxMemory;
    }
    options.Threads = switches.threads;
    return options;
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
