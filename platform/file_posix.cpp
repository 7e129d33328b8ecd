// The read-only file on POSIX systems.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/events.h"
#include "platform/file.h"

namespace orvane::platform {

// Sole owner of the descriptor: once Open has made one, every early return closes it through this
// destructor. The value -1 marks an open that failed and leaves nothing to close.
struct ReadOnlyFile::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

std::optional<std::int64_t> FileLength(const std::string& name) {
    // c_str() ends at the first NUL, so "a\0b" would otherwise ask about the file "a".
    if (name.empty() || name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // The type is not checked here, unlike in Open, so a directory yields its st_size too.
    return static_cast<std::int64_t>(st.st_size);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& name, OpenFailure& failure) {
    // Set first, so that a plain return of null reports CannotOpen; only the later, more specific
    // outcomes overwrite it.
    failure = OpenFailure::CannotOpen;
    if (name.empty() || name.find('\0') != std::string::npos) {
        return nullptr;
    }
    // O_NONBLOCK keeps a FIFO or a device from blocking the open; a regular file ignores it.
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle->fd < 0) {
        return nullptr;
    }
    struct stat st {};
    // Asks the open descriptor, not the name, so type and length belong to the file that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(handle->fd, &st) != 0) {
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = OpenFailure::NotRegular;
        return nullptr;
    }
    failure = OpenFailure::None;
    return std::unique_ptr<ReadOnlyFile>(
        new ReadOnlyFile(std::move(handle), name, static_cast<std::int64_t>(st.st_size)));
}

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<Handle> handle, std::string name, std::int64_t length)
    : handle_(std::move(handle)), name_(std::move(name)), length_(length),
      buffer_(new std::uint8_t[kBufferSize]) {}

ReadOnlyFile::~ReadOnlyFile() = default;

// May deliver fewer than n bytes; for a nonzero n, 0 means the end of the file.
std::size_t ReadOnlyFile::ReadSome(std::uint8_t* dst, std::size_t n) {
    for (;;) {
        const ::ssize_t got = ::read(handle_->fd, dst, n);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        // EINTR means a signal arrived before any byte was transferred, so repeating the read
        // loses nothing.
        if (errno != EINTR) {
            // The load puts the file's name in front.
            throw LoadError(LoadError::Kind::ReadFault,
                            std::string("reading the file failed: ") + std::strerror(errno));
        }
    }
}

} // namespace orvane::platform
