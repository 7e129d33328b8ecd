// Running the orvane tool as a user runs it, from the tests.
#pragma once

#include <string>
#include <vector>

namespace orvane::test {

struct ToolRun {
    int status = -1; ///< the exit status, -1 when the tool did not exit normally
    std::string out; ///< what it wrote to stdout
    std::string err; ///< what it wrote to stderr
};

/// Runs the tool with the arguments, already quoted for the shell.
ToolRun RunTool(const std::string& args);

/// Runs the tool with the arguments (quoted for the shell) on a new pseudo-terminal that is its
/// standard input, output and error, as in a terminal window; `out` is everything the terminal
/// was sent, both streams together, `err` stays empty. `env` (NAME=VALUE words, quoted for the
/// shell) is set for the tool; the terminal is `columns` wide when given.
ToolRun RunToolOnTerminal(const std::string& args, const std::string& env = "", int columns = 0);

/// The lines a terminal shows after receiving `sent`: a carriage return takes the cursor back to
/// the start of its line, where later characters overwrite what is there.
std::vector<std::string> TerminalLines(const std::string& sent);

/// The lines of `text`, split at line ends (a last line without one included).
std::vector<std::string> Lines(const std::string& text);

/// The path in single quotes, for the shell.
std::string Quote(const std::string& path);

/// The bundled sample, samples/orvane.png.
std::string SamplePath();

} // namespace orvane::test
