/*
 * Decides whether an output may be written for a given input, and builds the watch that lets a
 * test interrupt a write with a signal. OutputRefusal resolves the output name to a descriptor
 * once; the same-file test and the terminal test then both work from that descriptor, or from the
 * path where there is none. TestWatch reads only the environment and shares no state with the
 * refusal.
 */
#include "tools/output_target.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/input.h"

namespace orvane::tool {

namespace {

// What the output stands for, descriptors as themselves ("-" is standard output).
std::optional<int> OutputDescriptor(const std::string& output) {
    return output == "-" ? std::optional<int>(STDOUT_FILENO) : platform::DescriptorOf(output);
}

// The file a name leads to, links followed; nothing where there is none.
std::optional<struct stat> StatOf(const std::string& name, std::optional<int> descriptor) {
    struct stat st {};
    const int got = descriptor ? ::fstat(*descriptor, &st) : ::stat(name.c_str(), &st);
    // A failed stat gives nothing, so an output that does not exist yet passes the same-file test.
    return got == 0 ? std::optional<struct stat>(st) : std::nullopt;
}

bool IsTerminal(const std::string& output, std::optional<int> descriptor) {
    if (descriptor) {
        return ::isatty(*descriptor) == 1;
    }
    // Only a character device gets opened below; a regular file, a pipe or a missing name is
    // answered from stat alone.
    struct stat st {};
    if (::stat(output.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    // Opened only to ask, never to become the controlling terminal.
    const int fd = ::open(output.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

} // namespace

std::string OutputRefusal(const std::string& input, const std::string& output, bool force) {
    const std::optional<int> descriptor = OutputDescriptor(output);
    const std::optional<struct stat> in =
        StatOf(input, IsStandardInput(input) ? std::optional<int>(STDIN_FILENO) : std::nullopt);
    const std::optional<struct stat> out = StatOf(output, descriptor);
    // Device and inode together identify a file, so a link or another spelling of the path is
    // caught too, and `force` does not lift this. Only regular files count: input and output may
    // both be one terminal or /dev/null, where nothing would be replaced.
    if (in && out && S_ISREG(in->st_mode) && in->st_dev == out->st_dev &&
        in->st_ino == out->st_ino) {
        return DisplayOutputName(output) + " is the same file as the input " + DisplayName(input) +
               ", which it would replace";
    }
    if (!force && IsTerminal(output, descriptor)) {
        return DisplayOutputName(output) +
               " is a terminal: binary output is not written to one unless --force is given";
    }
    return "";
}

platform::WriteWatch TestWatch() {
    platform::WriteWatch watch;
    const char* raise = std::getenv("ORVANE_TEST_RAISE");
    if (raise == nullptr) {
        return watch;
    }
    char* end = nullptr;
    const long signo = std::strtol(raise, &end, 10);
    if (*end != '@') {
        return watch;
    }
    // For "15@100000@named" the first number stops at '@', this one starts just after it, and
    // `end` is left at "@named". Without that suffix `unnamed` stays true.
    const unsigned long long at = std::strtoull(end + 1, &end, 10);
    constexpr std::size_t kTestStep = 64 * 1024;
    watch.step = kTestStep;
    watch.unnamed = std::string(end) != "@named";
    // `raised` lives in the closure, so later reports, which also pass `at`, do not raise the
    // signal again.
    watch.progress = [signo, at, raised = false](std::uint64_t written) mutable {
        if (!raised && written >= at) {
            raised = true;
            std::raise(static_cast<int>(signo));
        }
    };
    return watch;
}

} // namespace orvane::tool
