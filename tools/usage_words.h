// The words of a command line the tool does not know: an unknown subcommand or option, named
// with the nearest one it knows.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace orvane::tool {

/// The message for the first word of `args` (the command line without the program's name)
/// that names no subcommand or option of `app` ("unknown subcommand 'frob'; did you mean
/// 'info'?"); empty when every word is known.
std::string UnknownWordMessage(const CLI::App& app, const std::vector<std::string>& args);

/// The candidate nearest to `word` by edit distance, when it is near enough to be a slip
/// (at most a third of the word's letters, and at least one, differ); empty otherwise.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

} // namespace orvane::tool
