// The switches of the load options, shared by the subcommands that load a file: decoding
// interlaced images, colour keys of grey and RGB images, and the host's size limits.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/load_options.h"

// The parser's header is left to the files that make parsers: each file that includes it makes
// CLI11's validators again when the program starts.
namespace CLI {
class App;
} // namespace CLI

namespace orvane::tool {

/// The tool's limits for input it cannot trust, where no switch sets one: no side beyond a
/// million pixels, no bitmap beyond 1 GiB. A photograph of 100 megapixels takes 400 MB.
inline constexpr std::int64_t kDefaultMaxPixels = 1'000'000;
inline constexpr std::int64_t kDefaultMaxMemory = std::int64_t{1} << 30;

struct DecodeSwitches {
    bool interlaced = false;
    bool colorKey = false;
    bool both = false;
    bool noLimits = false;      ///< --no-limits: none of the tool's default limits
    std::int64_t maxPixels = 0; ///< 0: the default limit, kDefaultMaxPixels
    std::int64_t maxMemory = 0; ///< 0: the default limit, kDefaultMaxMemory
    std::int32_t threads = 0;   ///< 0: the load chooses
};

/// Adds --interlaced, --color-key, --extended (both), --max-pixels N, --max-memory SIZE,
/// --no-limits and --threads N.
void AddDecodeSwitches(CLI::App& app, DecodeSwitches& switches);

/// The load options the switches ask for: the library's defaults, with the tool's default
/// limits where no switch sets or lifts them.
LoadOptions ToLoadOptions(const DecodeSwitches& switches);

/// Whether a load error is the refusal of an image beyond a limit of the load options.
bool RefusedByLimit(const std::string& error);

/// The sentence that follows a load error which a default limit caused ("the tool's default
/// limit ...; --max-pixels N or --no-limits lifts it"); empty for any other error.
std::string DefaultLimitHint(const DecodeSwitches& switches, const std::string& error);

/// The options as the JSON of `info` reports them: each limit null where none was set.
nlohmann::ordered_json OptionsJson(const orvane::LoadOptions& options);

} // namespace orvane::tool
