// How many of the cores a load may run on are free at the moment it chooses its road: what the
// host says of its running tasks, read only where a road weighs it, and the plain arithmetic that
// turns those figures into a count of cores. Nothing is kept between loads.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

/// What the host says of its cores at one moment. A count of 0 is one the host did not give.
struct CoreFigures {
    unsigned usable = 1;     ///< cores this process may run on (its affinity)
    unsigned online = 0;     ///< cores of the whole machine
    unsigned running = 0;    ///< the machine's tasks running or ready to run, the caller among them
    unsigned ownRunning = 0; ///< this process's threads running or ready to run, the caller among
                             ///< them

    friend bool operator==(const CoreFigures&, const CoreFigures&) = default;
};

/// The cores of `figures.usable` that a load may use now, at least 1 (the caller's own). Where
/// the process may run on every core of the machine, every other running task of the machine
/// holds one of them: at most `usable - (running - 1)` are free. Where its affinity is narrower,
/// the machine's count says nothing of which cores its tasks hold (work pinned elsewhere, however
/// much, leaves these cores idle), and only this process's own threads count: every other running
/// one holds one of its cores, so at most `usable - (ownRunning - 1)` are free. A figure not given
/// bounds nothing, so without figures the count is `usable`.
unsigned CoresFreeNow(const CoreFigures& figures);

/// The running tasks of the text of /proc/loadavg ("0.61 0.52 0.40 3/296 15107" holds 3), or 0
/// when the text holds no such count.
unsigned RunningInLoadAvg(std::string_view text);

/// True when the text of a task's /proc stat file ("1234 (name) R 1 ...") says that the task is
/// running or ready to run (state R). The name may hold spaces and parentheses: the state follows
/// the last ')'.
bool RunningInTaskStat(std::string_view text);

/// The thread count of the text of a process's /proc stat file ("1234 (name) R 1 ..." and its
/// 20th field, the 18th after the name, whatever spaces and parentheses the name holds), or 0 when
/// the text holds no such count.
unsigned ThreadsInProcessStat(std::string_view text);

/// The figures of this moment that CoresFreeNow weighs, read from the host's process files under
/// `proc` ("/proc" on Linux): where `usable` covers the `online` cores, the machine's count from
/// `proc`/loadavg; where it is narrower (or `online` is not known), this process's count from the
/// stat file of each thread under `proc`/self/task, stopping once `usable` threads are seen
/// running or kMostTasksRead files are read; a process whose own stat file (`proc`/self/stat)
/// says it has one thread, the caller, counts 1 without reading them. Nothing is read for a
/// process of one core (no count can be lower), and files that cannot be read leave their figure
/// at 0. Elsewhere than Linux no figure is read.
CoreFigures ReadCoreFigures(const std::string& proc, unsigned usable, unsigned online);

/// The most thread stat files ReadCoreFigures reads for one load. Each costs some microseconds;
/// threads beyond them go uncounted, which can only leave more cores free in the count.
inline constexpr unsigned kMostTasksRead = 64;

} // namespace orvane
