// The switches of the load options, shared by the subcommands that load a file: decoding
// interlaced images, colour keys of grey and RGB images, and the host's size limits.
#pragma once

#include <cstdint>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "base/load_options.h"

namespace orvane::tool {

struct DecodeSwitches {
    bool interlaced = false;
    bool colorKey = false;
    bool both = false;
    std::int64_t maxPixels = 0; ///< 0: no limit of the tool's own
    std::int64_t maxMemory = 0; ///< 0: no limit of the tool's own
};

/// Adds --interlaced, --color-key, --extended (both), --max-pixels N and --max-memory SIZE.
void AddDecodeSwitches(CLI::App& app, DecodeSwitches& switches);

/// The load options the switches ask for; no switch gives the defaults.
orvane::LoadOptions ToLoadOptions(const DecodeSwitches& switches);

/// The options as the JSON of `info` reports them: each limit null where none was set.
nlohmann::ordered_json OptionsJson(const orvane::LoadOptions& options);

} // namespace orvane::tool
