// Writing a program's output where the user pointed: a regular file is replaced whole or not at
// all, anything else that exists (a device, a FIFO, a terminal) is written directly, "-" is
// standard output.
#pragma once

#include <cstdint>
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

/// Writes the pieces, one after the other, as one output named `path`; none is copied:
/// - "-" is standard output (what the C library buffers for it is flushed first);
/// - a regular file, a name that does not exist yet, or a symbolic link to either (followed to
///   its final target, the link itself kept): the bytes go to a temporary file in the target's
///   folder, which is then renamed over the target. An existing file keeps its permission bits
///   (and, for a caller allowed to keep it, its owner); a new one gets 0666 less the umask. On
///   any failure the target is as it was and no temporary file is left;
/// - anything else that exists (a character or block device, a FIFO, a terminal) is opened and
///   written directly, never replaced; opening a FIFO waits for its reader;
/// - a folder, or a socket, is refused.
/// A write that makes no progress is a failure, never retried; a pipe whose reader has gone
/// fails with EPIPE instead of raising SIGPIPE.
WriteOutcome WriteOutput(const std::string& path, std::span<const ByteView> pieces);

/// Writes `bytes` as the whole output, as above.
inline WriteOutcome WriteOutput(const std::string& path, const Bytes& bytes) {
    const ByteView whole[] = {bytes};
    return WriteOutput(path, whole);
}

} // namespace orvane::platform
