#include "decode/core_figures.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvane {

unsigned CoresFreeNow(const CoreFigures& figures) {
    unsigned free = figures.usable;
    if (figures.running > 0 && figures.online > 0 && figures.usable >= figures.online) {
        const unsigned others = figures.running - 1;
        free = std::min(free, figures.usable > others ? figures.usable - others : 0U);
    }
    if (figures.ownRunning > 0) {
        const unsigned others = figures.ownRunning - 1;
        free = std::min(free, figures.usable > others ? figures.usable - others : 0U);
    }
    return std::max(free, 1U);
}

unsigned RunningInLoadAvg(std::string_view text) {
    // Three load averages, then "running/tasks" and the last process id, one space apart.
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = text.find(' ', at);
        if (at == std::string_view::npos) {
            return 0;
        }
        ++at;
    }
    const char* const end = text.data() + text.size();
    unsigned running = 0;
    const auto [next, error] = std::from_chars(text.data() + at, end, running);
    if (error != std::errc{} || next == end || *next != '/') {
        return 0;
    }
    return running;
}

bool RunningInTaskStat(std::string_view text) {
    const std::size_t close = text.rfind(')');
    return close != std::string_view::npos && close + 2 < text.size() && text[close + 1] == ' ' &&
           text[close + 2] == 'R';
}

unsigned ThreadsInProcessStat(std::string_view text) {
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) {
        return 0;
    }
    std::size_t at = close + 1;
    for (int field = 0; field < 18; ++field) {
        at = text.find(' ', at);
        if (at == std::string_view::npos) {
            return 0;
        }
        ++at;
    }
    const char* const end = text.data() + text.size();
    unsigned threads = 0;
    const auto [next, error] = std::from_chars(text.data() + at, end, threads);
    return error == std::errc{} && next != end && *next == ' ' ? threads : 0;
}

#if defined(__linux__)

namespace {

// Enough of a stat file for the counts read here: /proc/loadavg whole, and a task's stat up to its
// state (its name is at most 15 bytes).
constexpr std::size_t kHeadBytes = 128;
// Enough of the process's own stat file for its thread count: 19 fields after the name, none
// longer than 20 digits.
constexpr std::size_t kStatBytes = 512;

// The first bytes of the file at `path`, at most N, in `buffer`; empty when it cannot be read.
template <std::size_t N>
std::string_view ReadHead(const std::string& path, char (&buffer)[N]) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return {};
    }
    const ssize_t got = ::read(file, buffer, N);
    ::close(file);
    return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view{};
}

// This process's threads running or ready to run, read from the stat file of each under `tasks`,
// stopping at `enough` of them or after kMostTasksRead files; 0 when the folder cannot be read.
// A process of one thread, as its own stat file `self` says, is the caller alone, running: its
// count is 1 without the folder's files.
unsigned OwnRunning(const std::string& self, const std::string& tasks, unsigned enough) {
    {
        char buffer[kStatBytes];
        if (ThreadsInProcessStat(ReadHead(self, buffer)) == 1) {
            return 1;
        }
    }
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr) {
        return 0;
    }
    char buffer[kHeadBytes];
    unsigned running = 0;
    unsigned read = 0;
    while (running < enough && read < kMostTasksRead) {
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;
        }
        ++read;
        if (RunningInTaskStat(ReadHead(tasks + '/' + entry->d_name + "/stat", buffer))) {
            ++running;
        }
    }
    ::closedir(folder);
    return running;
}

} // namespace

CoreFigures ReadCoreFigures(const std::string& proc, unsigned usable, unsigned online) {
    CoreFigures figures{usable, online, 0, 0};
    if (usable <= 1) {
        return figures; // no count can leave fewer than the caller's own core
    }
    if (online > 0 && usable >= online) {
        char buffer[kHeadBytes];
        figures.running = RunningInLoadAvg(ReadHead(proc + "/loadavg", buffer));
    } else {
        figures.ownRunning = OwnRunning(proc + "/self/stat", proc + "/self/task", usable);
    }
    return figures;
}

#else

CoreFigures ReadCoreFigures(const std::string& /*proc*/, unsigned usable, unsigned online) {
    return {usable, online, 0, 0};
}

#endif

} // namespace orvane
