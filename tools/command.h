// A subcommand of the orvane tool: its parser, and what runs when it was given.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace orvane::tool {

struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run; ///< returns the exit status
};

Command AddInfoCommand(CLI::App& parent);
Command AddConvertCommand(CLI::App& parent);
Command AddDrawCommand(CLI::App& parent);

} // namespace orvane::tool
