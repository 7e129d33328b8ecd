// A subcommand of the orvane tool: its parser, and what runs when it was given. Each subcommand
// keeps its options in a struct of its own, filled by its parser.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

#include "tools/tool_settings.h"

namespace orvane::tool {

struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run; ///< returns the exit status
};

Command AddInfoCommand(CLI::App& parent, SharedSettings settings);
Command AddCheckCommand(CLI::App& parent, SharedSettings settings);
Command AddConvertCommand(CLI::App& parent, SharedSettings settings);
Command AddDrawCommand(CLI::App& parent, SharedSettings settings);

/// Adds -f/--force, which lets a subcommand write binary output to a terminal.
void AddForceSwitch(CLI::App& app, bool& force);

} // namespace orvane::tool
