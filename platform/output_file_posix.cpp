// The output writer on POSIX systems.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/output_file.h"

namespace orvane::platform {

namespace {

// Symbolic links followed before giving up, as the kernel's own limit (ELOOP).
constexpr int kMaxLinks = 40;
// The most handed to one write call, in bytes and in pieces.
constexpr std::size_t kMaxWrite = std::size_t{1} << 30;
constexpr int kMaxPieces = 16;
// Room for a link's text when the file system does not say its length.
constexpr std::size_t kLinkRoom = 4096;

WriteOutcome Failed(const std::string& what) {
    return WriteOutcome{false, what};
}

WriteOutcome FailedErrno(const std::string& doing, int error) {
    const std::string reason = std::error_code(error, std::generic_category()).message();
    return Failed(doing.empty() ? reason : doing + ": " + reason);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    return path.substr(0, slash + 1); // with its slash: "/" stays "/"
}

// The final target of a chain of symbolic links (the path itself when it is none); an error
// number when a link cannot be read or the chain is too long.
std::optional<std::string> FinalTarget(std::string path, int& error) {
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path; // not a link, or nothing there: the caller looks again
        }
        std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : kLinkRoom,
                         '\0');
        const ::ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (static_cast<std::size_t>(n) >= link.size()) {
            error = ENAMETOOLONG; // the link changed while it was read
            return std::nullopt;
        }
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    error = ELOOP;
    return std::nullopt;
}

// SIGPIPE held back while one write runs, so that a reader that has gone gives EPIPE; a SIGPIPE
// that the write raised is taken off again, one that was pending before is left alone.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~SigpipeHeld() {
        if (!held_) {
            return;
        }
        if (!wasPending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
    bool held_ = false;
};

// The signals that end a write into a temporary file, held while one exists. A signal the
// process ignores (SIGHUP under nohup, SIGINT in a shell's background job) ends nothing: the
// write goes on, as the one who set it ignored meant.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigemptyset(&stop_);
        for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now {};
            const bool ignored = ::sigaction(signo, nullptr, &now) == 0 &&
                                 (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
            if (!ignored) {
                sigaddset(&stop_, signo);
            }
        }
        held_ = pthread_sigmask(SIG_BLOCK, &stop_, &previous_) == 0;
    }
    // Lets what arrived meanwhile take its course, once the temporary file is gone.
    ~StopSignalsHeld() {
        if (held_) {
            pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        }
    }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

    /// The stop signal waiting to be delivered, 0 when none is.
    int Pending() const {
        sigset_t pending;
        sigemptyset(&pending);
        if (!held_ || sigpending(&pending) != 0) {
            return 0;
        }
        for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
            if (sigismember(&stop_, signo) == 1 && sigismember(&pending, signo) == 1 &&
                sigismember(&previous_, signo) != 1) {
                return signo;
            }
        }
        return 0;
    }

private:
    sigset_t stop_{};
    sigset_t previous_{};
    bool held_ = false;
};

WriteOutcome Interrupted(int signo) {
    return Failed(std::string("interrupted by ") + (signo == SIGINT    ? "SIGINT"
                                                    : signo == SIGTERM ? "SIGTERM"
                                                                       : "SIGHUP"));
}

// Every byte of every piece to fd, in order, through as few calls as the system takes. A
// descriptor that is not ready (non-blocking) is waited for; a write that takes no byte fails.
// With `stop`, a stop signal that arrives ends the write between two calls.
WriteOutcome WriteAll(int fd, std::span<const ByteView> pieces, const WriteWatch& watch = {},
                      const StopSignalsHeld* stop = nullptr) {
    const SigpipeHeld sigpipe;
    const std::size_t maxWrite = watch.step > 0 ? std::min(watch.step, kMaxWrite) : kMaxWrite;
    std::size_t piece = 0;
    std::size_t offset = 0;    // bytes of pieces[piece] already written
    std::uint64_t written = 0; // bytes of all pieces
    if (watch.progress) {
        watch.progress(0);
    }
    for (;;) {
        if (stop != nullptr) {
            if (const int signo = stop->Pending(); signo != 0) {
                return Interrupted(signo);
            }
        }
        while (piece < pieces.size() && offset == pieces[piece].size()) {
            ++piece;
            offset = 0;
        }
        if (piece == pieces.size()) {
            return WriteOutcome{true, {}};
        }
        std::array<iovec, kMaxPieces> vec{};
        int count = 0;
        std::size_t total = 0;
        for (std::size_t i = piece; i < pieces.size() && count < kMaxPieces && total < maxWrite;
             ++i) {
            const std::size_t skip = i == piece ? offset : 0;
            const std::size_t take = std::min(pieces[i].size() - skip, maxWrite - total);
            if (take == 0) {
                continue;
            }
            // iovec's base is not const; writev only reads through it.
            vec[static_cast<std::size_t>(count)] = {
                const_cast<std::uint8_t*>(pieces[i].data() + skip), take};
            ++count;
            total += take;
        }
        const ::ssize_t n = ::writev(fd, vec.data(), count);
        if (n > 0) {
            // Moves on over what was taken, which may end inside a piece.
            auto done = static_cast<std::size_t>(n);
            written += done;
            while (done > 0) {
                const std::size_t left = pieces[piece].size() - offset;
                const std::size_t step = std::min(done, left);
                offset += step;
                done -= step;
                if (offset == pieces[piece].size()) {
                    ++piece;
                    offset = 0;
                }
            }
            if (watch.progress) {
                watch.progress(written);
            }
            continue;
        }
        if (n == 0) {
            return Failed("the output took no bytes");
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                return FailedErrno("", errno);
            }
            continue;
        }
        return FailedErrno("", errno);
    }
}

// A new file named `stem` and a random suffix, created with the permissions 0666 less the umask
// (applied by the system, so that the umask is never changed to read it); its name in `name`.
// -1 with errno set when none can be made.
int CreateTemporary(const std::string& stem, std::string& name) {
    constexpr int kAttempts = 100;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        name = stem + suffix;
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// A file without a name in `folder`, opened for writing with the permissions 0666 less the
// umask; -1 where the file system or the system cannot make one, or cannot name it later.
int CreateUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    // Named later through its descriptor's entry in /proc.
    if (::access("/proc/self/fd", X_OK) != 0) {
        return -1;
    }
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    return -1;
#endif
}

// Gives the unnamed file of `fd` a new name `stem` and a random suffix; -1 with errno set when
// none can be given.
int NameUnnamed(int fd, const std::string& stem, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    constexpr int kAttempts = 100;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        name = stem + suffix;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// An existing file's owner and permission bits on the file of `fd`, as far as the caller may
// keep them: the owner only for root (for anyone else the new file is the caller's), and only
// the permission bits, never a set-user-ID, set-group-ID or sticky bit.
WriteOutcome KeepOwnerAndMode(int fd, const struct stat& existing) {
    if (::geteuid() == 0 && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        return FailedErrno("cannot keep the file's owner", errno);
    }
    if (::fchmod(fd, existing.st_mode & 0777) != 0) {
        return FailedErrno("cannot keep the file's permissions", errno);
    }
    return WriteOutcome{true, {}};
}

// Through a temporary file beside `target`, renamed over it; `existing` describes what the
// target is now, if anything. The stop signals are held throughout, so that the temporary file
// is gone before one takes its course.
WriteOutcome WriteReplacing(const std::string& target, const struct stat* existing,
                            std::span<const ByteView> pieces, const WriteWatch& watch) {
    const StopSignalsHeld stop;
    const std::string folder = FolderOf(target);
    // The target's name, cut so that the temporary name stays within a file system's limit.
    constexpr std::size_t kNameRoom = 200;
    const std::string stem =
        folder + "." + target.substr(folder.size()).substr(0, kNameRoom) + ".tmp-";
    std::string temp; // the temporary file's name, empty while it has none
    int fd = watch.unnamed ? CreateUnnamed(folder) : -1;
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        fd = CreateTemporary(stem, temp);
    }
    if (fd < 0) {
        return FailedErrno("cannot create a temporary file in " + (folder.empty() ? "." : folder),
                           errno);
    }
    WriteOutcome outcome = WriteAll(fd, pieces, watch, &stop);
    if (outcome && existing != nullptr) {
        outcome = KeepOwnerAndMode(fd, *existing);
    }
    if (outcome && ::fsync(fd) != 0) {
        outcome = FailedErrno("", errno);
    }
    if (outcome && unnamed && NameUnnamed(fd, stem, temp) != 0) {
        temp.clear();
        outcome = FailedErrno("cannot name the temporary file", errno);
    }
    if (::close(fd) != 0 && outcome) {
        outcome = FailedErrno("", errno);
    }
    if (outcome) {
        if (const int signo = stop.Pending(); signo != 0) {
            outcome = Interrupted(signo);
        }
    }
    if (outcome && ::rename(temp.c_str(), target.c_str()) != 0) {
        outcome = FailedErrno("cannot rename the temporary file", errno);
    }
    if (!outcome && !temp.empty()) {
        ::unlink(temp.c_str());
    }
    return outcome;
}

// Something that exists and is not a regular file (`st` says what): a device, a FIFO or a
// terminal is written where it is; a folder is refused.
WriteOutcome WriteInPlace(const std::string& path, const struct stat& st,
                          std::span<const ByteView> pieces, const WriteWatch& watch) {
    if (S_ISDIR(st.st_mode)) {
        return FailedErrno("", EISDIR);
    }
    // No O_CREAT: the name exists, and a regular file that appeared under it meanwhile is
    // replaced instead, as any regular file is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return FailedErrno("", errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        ::close(fd);
        int error = 0;
        const std::optional<std::string> target = FinalTarget(path, error);
        return target ? WriteReplacing(*target, &opened, pieces, watch) : FailedErrno("", error);
    }
    WriteOutcome outcome = WriteAll(fd, pieces, watch);
    if (::close(fd) != 0 && outcome) {
        outcome = FailedErrno("", errno);
    }
    return outcome;
}

} // namespace

std::optional<int> DescriptorOf(const std::string& path) {
    if (path == "/dev/stdin") {
        return STDIN_FILENO;
    }
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string digits = path.substr(prefix.size());
        constexpr std::size_t kMostDigits = 9; // within an int
        if (digits.size() > kMostDigits ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        return std::stoi(digits);
    }
    return std::nullopt;
}

WriteOutcome WriteOutput(const std::string& path, std::span<const ByteView> pieces,
                         const WriteWatch& watch) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return Failed("not a file name");
    }
    // The descriptor itself, never the file it leads to reopened: a file the shell opened to
    // append is appended to, one it holds at an offset is written from there.
    const std::optional<int> descriptor = path == "-" ? STDOUT_FILENO : DescriptorOf(path);
    if (descriptor) {
        if (*descriptor == STDOUT_FILENO) {
            std::fflush(stdout);
        } else if (*descriptor == STDERR_FILENO) {
            std::fflush(stderr);
        }
        return WriteAll(*descriptor, pieces, watch);
    }
    // What the name leads to, links followed by the system: anything but a regular file is
    // opened under the name given, which also works through links whose text is no path (the
    // pipe or socket that /dev/stdout leads to).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return WriteInPlace(path, st, pieces, watch);
    }
    // A regular file, or nothing there yet: replaced (or made) under its final name.
    int error = 0;
    const std::optional<std::string> target = FinalTarget(path, error);
    if (!target) {
        return FailedErrno("", error);
    }
    if (::lstat(target->c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return WriteReplacing(*target, nullptr, pieces, watch);
        }
        return FailedErrno("", errno);
    }
    if (S_ISREG(st.st_mode)) {
        return WriteReplacing(*target, &st, pieces, watch);
    }
    return WriteInPlace(*target, st, pieces, watch); // changed since it was looked at
}

} // namespace orvane::platform
