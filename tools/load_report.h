// Loading an input for the tool: the events as they come (printed, or drawn as a progress bar),
// and what the load reported, gathered for the subcommands.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "image/cpng.h"
#include "tools/decode_switches.h"
#include "tools/tool_settings.h"

namespace orvane::tool {

struct ChunkEvent {
    std::string key; ///< the store key the chunk received
    std::string type;
    std::int32_t length = 0;
    std::uint32_t crc = 0;
    Bytes data; ///< kept for the chunks whose fields `info` decodes; empty for the others
};

struct LoadReport {
    std::optional<PNGErrorContants> result; ///< nothing when the load ended with an error
    std::string error;                      ///< the error status's message, if any
    std::vector<ChunkEvent> chunks;         ///< as ChunkFound reported them
    std::vector<std::int32_t> progress;     ///< the LoadProgress values, in order
    LoadReason reason;                      ///< why the file was refused, if it was
};

/// How a subcommand loads one input, beyond its switches.
struct InputLoad {
    std::ostream* events = nullptr; ///< where to print each event as it happens, if anywhere
    bool progress = true;           ///< a progress bar where the settings show one
    const Bytes* bytes = nullptr;   ///< the input's bytes, when the caller has read them already
    std::size_t index = 1;          ///< which input of how many, for the progress bar
    std::size_t count = 1;
};

/// The load of every subcommand: `file` into `png` with the load options of `switches`, a
/// progress bar on standard error where `settings` show one, the events as `how` asks.
LoadReport LoadInput(cPNG& png, const std::string& file, const DecodeSwitches& switches,
                     const ToolSettings& settings, const InputLoad& how = {});

/// "pngeSucceeded" and the other result names.
const char* ResultName(PNGErrorContants result);

/// The exit status for a load: the result's value, or 4 for an error status.
int ExitStatusOf(const LoadReport& report);

/// The tool's message for a load that did not succeed ("FILE: no such file"); empty when it did.
std::string FailureMessage(const std::string& file, const LoadReport& report);

/// Writes the tool's message for a load that did not succeed to stderr; returns its status.
int ReportFailure(const std::string& file, const LoadReport& report);

/// Writes the tool's message for a loaded image that holds no pixels (interlaced, or without an
/// image header), so that nothing could be done to `output`; returns the status for it.
int ReportNoPixels(const std::string& file, const cPNG& png, const char* doing,
                   const std::string& output);

} // namespace orvane::tool
