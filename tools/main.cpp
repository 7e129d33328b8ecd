// orvane: load PNG files with the Orvane component, inspect and check them, convert and draw them.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "orvane/image/version.h"
#include "tools/command.h"
#include "tools/exit_status.h"
#include "tools/messages.h"
#include "tools/usage_words.h"

namespace {

using namespace orvane::tool;

// "orvane 1.0.0 (library 1.0.0, zlib 1.2.13)": the tool's version, the version of the library it
// runs with, and the library's inflater.
std::string VersionText() {
    return std::string("orvane ") + ORVANE_VERSION_STRING + " (library " + orvane::VersionString() +
           ", " + orvane::InflaterVersion() + ")";
}

// The subcommand whose usage a parse error is about: the deepest one that was given.
std::string UsageHint(const CLI::App& app) {
    const std::vector<CLI::App*> given = app.get_subcommands();
    if (!given.empty()) {
        return "run 'orvane " + given.front()->get_name() + " --help' for its usage";
    }
    return "run 'orvane --help' for the usage";
}

// Whether the command line can give `subcommand`: the parser enters a subcommand only from a
// word that is its name.
bool MayBeGiven(const Subcommand& subcommand, const std::vector<std::string>& words) {
    return std::find(words.begin(), words.end(), subcommand.name) != words.end();
}

// Which subcommands the parser is made with.
enum class Reach {
    Named, ///< only those a word of the command line names: all that a parse can enter
    Every, ///< every one, as the usage and the messages of a usage error list them
};

// Parses the command line and runs the subcommand it gives; returns the exit status. A
// subcommand's options, the most of the parser's making, are added only to a subcommand the
// command line names; with Reach::Named the others are not made at all. A parse that ends in a
// usage or a usage error is then made again with Reach::Every, which says what it always said.
int ParseAndRun(int argc, char** argv, Reach reach) {
    CLI::App app{"orvane: load, inspect, check, convert and draw PNG files with the Orvane "
                 "component.\n"
                 "Exit status: the load's result (0 succeeded, 1 file not found, 2 open error,\n"
                 "3 invalid file), 4 when the load ended with an error or memory ran out, 5 when\n"
                 "the image holds no pixels to write, 64 for bad usage, 73 when the output cannot\n"
                 "be written; check: 0 when every file is clean, 1 otherwise.",
                 "orvane"};
    auto settings = std::make_shared<ToolSettings>();
    app.require_subcommand(1);
    // -q is accepted before or after the subcommand.
    app.fallthrough();
    app.add_flag("-q,--quiet", settings->quiet,
                 "no progress bar, and no usage hint after a usage error");
    app.set_version_flag("--version", VersionText, "print the version and exit");
    const std::vector<std::string> words(argv + 1, argv + argc);
    // The version flag alone is answered before the subcommands are made and without the parse,
    // which would say it by throwing (the first throw of a process sets up the unwinder).
    if (const CLI::Option* version = app.get_version_ptr();
        words.size() == 1 && version != nullptr && version->check_name(words.front())) {
        std::cout << VersionText() << "\n";
        return 0;
    }
    std::vector<Command> commands;
    for (const Subcommand& subcommand :
         {InfoSubcommand(), CheckSubcommand(), ConvertSubcommand(), DrawSubcommand()}) {
        const bool given = MayBeGiven(subcommand, words);
        if (given || reach == Reach::Every) {
            CLI::App* parser = app.add_subcommand(subcommand.name, subcommand.description);
            if (given) {
                commands.push_back(subcommand.addOptions(*parser, settings));
            }
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return reach == Reach::Named ? ParseAndRun(argc, argv, Reach::Every) : app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return reach == Reach::Named ? ParseAndRun(argc, argv, Reach::Every) : app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        if (reach == Reach::Named) {
            return ParseAndRun(argc, argv, Reach::Every);
        }
        const std::string unknown = UnknownWordMessage(app, words);
        Complain(unknown.empty() ? e.what() : unknown);
        if (!settings->quiet) {
            Complain(UsageHint(app));
        }
        return kExitUsage;
    }
    for (const Command& command : commands) {
        if (command.app->parsed()) {
            return command.run();
        }
    }
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    return ParseAndRun(argc, argv, Reach::Named);
}
