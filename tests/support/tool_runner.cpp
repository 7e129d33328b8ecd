#include "support/tool_runner.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

#include "support/png_writer.h"

namespace orvane::test {

ToolRun RunTool(const std::string& args) {
    ToolRun run;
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
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    return run;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

std::string SamplePath() {
    return std::string(ORVANE_SOURCE_DIR) + "/samples/orvane.png";
}

} // namespace orvane::test
