/*
 * Starts the tool through the shell and collects what it prints and how it ends. RunTool uses a
 * pipe for standard output and a temporary file for standard error, which keeps the two apart;
 * RunToolOnTerminal gives the tool a pseudo-terminal, where both arrive mixed. TerminalLines and
 * Lines then cut such output into lines to compare.
 */
#include "support/tool_runner.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <cerrno>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/png_writer.h"

namespace orvane::test {

ToolRun RunTool(const std::string& args) {
    ToolRun run;
    // Has to stay in scope until the error file has been read below.
    const TempDir dir;
    const std::string errFile = (dir / "stderr").string();
    const std::string command =
        std::string("'") + ORVANE_TOOL_PATH + "' " + args + " 2>" + Quote(errFile);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    // Waits for the command to end, so the error file is complete before it is opened.
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    return run;
}

ToolRun RunToolOnTerminal(const std::string& args, const std::string& env, int columns) {
    ToolRun run;
    // With exec the shell is replaced by the tool, so the status collected below is the tool's
    // own, including death by a signal.
    const std::string command = "exec " + (env.empty() ? std::string{} : "env " + env + " ") + "'" +
                                ORVANE_TOOL_PATH + "' " + args;
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    const pid_t child = ::forkpty(&master, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (child < 0) {
        return run;
    }
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::array<char, 4096> buffer{};
    for (;;) {
        const ::ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n > 0) {
            run.out.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // EIO once the child and its streams are gone
        }
    }
    ::close(master);
    // Waiting comes after the reading loop: a child blocked on a full terminal buffer would never
    // exit if it were waited for first.
    int raw = 0;
    ::waitpid(child, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::vector<std::string> TerminalLines(const std::string& sent) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t column = 0;
    for (const char c : sent) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            column = 0;
        } else if (c == '\r') {
            // Moves the cursor without erasing: "abc", a carriage return and "X" show as "Xbc".
            column = 0;
        } else {
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    // Spaces that blanked a cleared bar are not text.
    for (std::string& l : lines) {
        // For a line of spaces alone the search gives npos, and npos + 1 is 0, so the whole text
        // goes but the empty line stays.
        l.erase(l.find_last_not_of(' ') + 1);
    }
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // An empty line in the middle is kept, while a final line end adds no extra line:
        // "a\n\nb\n" gives "a", "" and "b".
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string Quote(const std::string& path) {
    // Spaces and dollar signs reach the tool unchanged this way; the path itself must hold no
    // single quote.
    return "'" + path + "'";
}

std::string SamplePath() {
    return std::string(ORVANE_SOURCE_DIR) + "/samples/orvane.png";
}

} // namespace orvane::test
