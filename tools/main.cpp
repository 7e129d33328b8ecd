// orvane: load PNG files with the Orvane component, inspect them, convert and draw them.
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/command.h"
#include "tools/exit_status.h"

int main(int argc, char** argv) {
    using namespace orvane::tool;
    CLI::App app{"orvane: load, inspect, convert and draw PNG files with the Orvane component.\n"
                 "Exit status: the load's result (0 succeeded, 1 file not found, 2 open error,\n"
                 "3 invalid file), 4 when the load ended with an error, 5 when the image holds\n"
                 "no pixels to write, 64 for bad usage, 73 when the output cannot be written.",
                 "orvane"};
    app.require_subcommand(1);
    const std::vector<Command> commands = {AddInfoCommand(app), AddConvertCommand(app),
                                           AddDrawCommand(app)};
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    for (const Command& command : commands) {
        if (command.app->parsed()) {
            return command.run();
        }
    }
    return kExitUsage;
}
