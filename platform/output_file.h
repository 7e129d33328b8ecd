// Writing a program's output where the user pointed: a regular file is replaced whole or not at
// all, anything else that exists (a device, a FIFO, a terminal) is written directly, "-" is
// standard output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/records.h"

namespace orvane::platform {

/// How a write went.
struct WriteOutcome {
    bool written = false;
    std::string
        failure; ///< why not, as a short phrase ("No space left on device"); empty if written

    explicit operator bool() const noexcept { return written; }
};

/// A run of bytes that the caller keeps alive while it is written.
using ByteView = std::span<const std::uint8_t>;

/// What a caller may ask of one write beyond its bytes: to hear how far it got, and (for the
/// tests of each road) smaller write calls or the named temporary file.
struct WriteWatch {
    /// Called with the bytes written so far: once before the first write call, then after each.
    std::function<void(std::uint64_t written)> progress;
    std::size_t step = 0; ///< the most bytes one write call takes; 0: the writer's own
    bool unnamed = true;  ///< false: a named temporary file even where an unnamed one can be had
};

/// The descriptor that "/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/N" and
/// "/proc/self/fd/N" stand for; nothing for any other name.
std::optional<int> DescriptorOf(const std::string& path);

/// Writes the pieces, one after the other, as one output named `path`; none is copied:
/// - "-" is standard output (what the C library buffers for it is flushed first), and the names
///   of DescriptorOf are their descriptor, written where it stands (at its end if it was opened
///   to append), whatever file it is;
/// - a regular file, a name that does not exist yet, or a symbolic link to either (followed to
///   its final target, the link itself kept): the bytes go to a temporary file in the target's
///   folder, which is then renamed over the target. The temporary file has no name until it is
///   complete where the file system allows it (O_TMPFILE), and is named only to be renamed. An
///   existing file keeps its permission bits (never a set-user-ID, set-group-ID or sticky bit)
///   and, for a caller allowed to keep it (root), its owner; a new one gets 0666 less the umask.
///   Other hard links of an existing file keep its old content. On any failure the target is as
///   it was and no temporary file is left. SIGINT, SIGTERM and SIGHUP are held while a temporary
///   file exists: one that arrives ends the write, the temporary file is removed, and the signal
///   then takes its course (by default it ends the process); if the process lives on, the write
///   failed. One that the process ignores when the write starts (nohup's SIGHUP) ends nothing;
/// - anything else that exists (a character or block device, a FIFO, a terminal) is opened and
///   written directly, never replaced; opening a FIFO waits for its reader;
/// - a folder, or a socket, is refused.
/// A write that makes no progress is a failure, never retried; a pipe whose reader has gone
/// fails with EPIPE instead of raising SIGPIPE.
WriteOutcome WriteOutput(const std::string& path, std::span<const ByteView> pieces,
                         const WriteWatch& watch = {});

/// Writes `bytes` as the whole output, as above.
inline WriteOutcome WriteOutput(const std::string& path, const Bytes& bytes,
                                const WriteWatch& watch = {}) {
    const ByteView whole[] = {bytes};
    return WriteOutput(path, whole, watch);
}

} // namespace orvane::platform
