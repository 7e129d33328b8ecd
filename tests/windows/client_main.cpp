// The Windows test client, run under Wine: one behaviour area per command.
//   orvane_wine_client loads EXPECTED SUITE vtable|dispatch
//   orvane_wine_client sinks SUITE
//   orvane_wine_client errors EXPECTED SUITE
//   orvane_wine_client draw EXPECTED SUITE
//   orvane_wine_client objects SUITE
//   orvane_wine_client unload DLL SUITE
//   orvane_wine_client conversions
// Paths are given as the host sees them ("/work/..."), and read through Wine's Z: drive.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/windows/client.h"
#include "tests/windows/suites.h"

using namespace orvane::wintest;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: orvane_wine_client COMMAND ARGS...\n");
        return 2;
    }
    const std::string command = argv[1];
    auto arg = [&](int i) { return i < argc ? Narrow(WinPath(argv[i])) : std::string(); };
    if (FAILED(::CoInitialize(nullptr))) {
        std::printf("FAIL: CoInitialize\n");
        return 1;
    }
    bool known = true;
    if (command == "loads" && argc == 5) {
        Loads(arg(2), arg(3), std::strcmp(argv[4], "dispatch") == 0);
    } else if (command == "sinks" && argc == 3) {
        Sinks(arg(2));
    } else if (command == "errors" && argc == 4) {
        Errors(arg(2), arg(3));
    } else if (command == "draw" && argc == 4) {
        Draw(arg(2), arg(3));
    } else if (command == "objects" && argc == 3) {
        Objects(arg(2));
    } else if (command == "unload" && argc == 4) {
        Unload(arg(2), arg(3));
    } else if (command == "conversions" && argc == 2) {
        Conversions();
    } else {
        known = false;
    }
    ::CoUninitialize();
    if (!known) {
        std::printf("unknown command or arguments: %s\n", command.c_str());
        return 2;
    }
    std::printf("%s: %d failed checks\n", command.c_str(), Failures());
    return Failures() == 0 ? 0 : 1;
}
