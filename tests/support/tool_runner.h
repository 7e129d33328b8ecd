// Running the orvane tool as a user runs it, from the tests.
#pragma once

#include <string>

namespace orvane::test {

struct ToolRun {
    int status = -1; ///< the exit status, -1 when the tool did not exit normally
    std::string out; ///< what it wrote to stdout
    std::string err; ///< what it wrote to stderr
};

/// Runs the tool with the arguments, already quoted for the shell.
ToolRun RunTool(const std::string& args);

/// The path in single quotes, for the shell.
std::string Quote(const std::string& path);

/// The bundled sample, samples/orvane.png.
std::string SamplePath();

} // namespace orvane::test
