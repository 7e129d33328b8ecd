/*
 * Finds the first word of a command line that the tool does not know and words a message about it,
 * with a suggestion where a known name is close. UnknownWordMessage walks the words itself instead
 * of asking the parser, and changes its reading once a subcommand has been seen. Nearest ranks the
 * known names by Distance. The subcommands must already be added to `app`, since their names are
 * what words are compared with.
 */
#include "tools/usage_words.h"

#include <algorithm>

namespace orvane::tool {

namespace {

// Levenshtein distance, a transposition of two neighbours counting as one edit.
std::size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of `a` and the first j of `b`; the first
    // column and row are the cost of deleting or inserting all of them.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // "inof" against "info": the last two letters are swapped, so the result is d[2][2] +
            // 1 = 1, where two replacements would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Every name an option of `app` answers to, with its dashes.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    // CLI11 keeps long and short names apart and without dashes; they are put back to match words
    // as typed.
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

std::string WithNearest(std::string message, const std::string& word,
                        const std::vector<std::string>& candidates) {
    const std::string nearest = Nearest(word, candidates);
    return nearest.empty() ? message : message + "; did you mean '" + nearest + "'?";
}

} // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    // Starts one above the limit, so that the strict comparison below accepts the limit itself: 5
    // letters allow 1 edit, 7 allow 2. On a tie the earlier candidate stays.
    std::size_t bestDistance = std::max<std::size_t>(1, word.size() / 3) + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = Distance(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string UnknownWordMessage(const CLI::App& app, const std::vector<std::string>& args) {
    const CLI::App* command = nullptr; // the subcommand given, once it is
    std::vector<std::string> subcommands;
    // The filter makes CLI11 return every subcommand added; without one it returns only those that
    // were parsed.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        subcommands.push_back(sub->get_name());
    }
    for (const std::string& arg : args) {
        // After "--" words are no longer options, so nothing from here on is judged.
        if (arg == "--") {
            return "";
        }
        // A lone "-" is not an option. "--name=value" is compared as "--name".
        if (arg.size() > 1 && arg[0] == '-') {
            const std::string word = arg.substr(0, arg.find('='));
            // Options of the tool are taken after the subcommand too.
            std::vector<std::string> known = OptionNames(app);
            if (command != nullptr) {
                const std::vector<std::string> own = OptionNames(*command);
                known.insert(known.end(), own.begin(), own.end());
            }
            if (std::find(known.begin(), known.end(), word) == known.end()) {
                const std::string where =
                    command != nullptr ? " of '" + command->get_name() + "'" : "";
                return WithNearest("unknown option '" + word + "'" + where, word, known);
            }
            continue;
        }
        if (command != nullptr) {
            continue; // an argument of the subcommand, or an option's value
        }
        const auto found = std::find(subcommands.begin(), subcommands.end(), arg);
        if (found == subcommands.end()) {
            const std::string message = "unknown subcommand '" + arg + "'";
            // With no name near enough, the message lists all the subcommands instead.
            return Nearest(arg, subcommands).empty()
                       ? message + "; the subcommands are " + CLI::detail::join(subcommands, ", ") +
                             ", and each takes --help"
                       : WithNearest(message, arg, subcommands);
        }
        // From here on the subcommand's own options are known too, and bare words are taken as its
        // arguments.
        command = app.get_subcommand(arg);
    }
    // No unknown word was found, so the error is of another kind, and ParseAndRun prints the
    // parser's own message.
    return "";
}

} // namespace orvane::tool
