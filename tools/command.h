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

/// A subcommand as the tool's usage lists it, and the step that gives its parser (made from the
/// name and the description) its arguments and options. The tool takes that step only for a
/// subcommand the command line names: the others stay names in the usage.
struct Subcommand {
    const char* name;
    const char* description;
    Command (*addOptions)(CLI::App& app, SharedSettings settings);
};

Subcommand InfoSubcommand();
Subcommand CheckSubcommand();
Subcommand ConvertSubcommand();
Subcommand DrawSubcommand();

/// Adds -f/--force, which lets a subcommand write binary output to a terminal.
void AddForceSwitch(CLI::App& app, bool& force);

} // namespace orvane::tool
