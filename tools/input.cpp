#include "tools/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::tool {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

// Room for what a regular file holds after the read position, and one byte more for the read
// that finds its end; nothing for anything else, or a size a load could not take anyway.
std::size_t ExpectedRoom(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    const ::off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at >= st.st_size || st.st_size - at > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::size_t>(st.st_size - at) + 1;
}

std::optional<Bytes> ReadAll(int fd, std::string& failure) {
    Bytes bytes;
    try {
        // A regular file is read into one block of its size, which never has to be copied into a
        // larger one as it fills; anything else grows as it comes.
        bytes.reserve(ExpectedRoom(fd));
        for (;;) {
            const std::size_t have = bytes.size();
            // A block at a time, within the room reserved while there is any.
            const std::size_t room = bytes.capacity() > have
                                         ? std::min(bytes.capacity() - have, kReadBlock)
                                         : kReadBlock;
            bytes.resize(have + room);
            const ::ssize_t n = ::read(fd, bytes.data() + have, room);
            if (n < 0) {
                bytes.resize(have);
                if (errno == EINTR) {
                    continue;
                }
                failure = std::error_code(errno, std::generic_category()).message();
                return std::nullopt;
            }
            bytes.resize(have + static_cast<std::size_t>(n));
            if (n == 0) {
                return bytes;
            }
        }
    } catch (const std::bad_alloc&) {
        failure = "not enough memory to hold it";
        return std::nullopt;
    }
}

} // namespace

std::string DisplayName(const std::string& name) {
    return IsStandardInput(name) ? std::string("standard input") : name;
}

std::string DisplayOutputName(const std::string& name) {
    return name == "-" ? std::string("standard output") : name;
}

std::optional<Bytes> ReadStandardInput(std::string& failure) {
    return ReadAll(STDIN_FILENO, failure);
}

std::optional<Bytes> ReadInput(const std::string& name, std::string& failure) {
    if (IsStandardInput(name)) {
        return ReadStandardInput(failure);
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        failure = std::error_code(errno, std::generic_category()).message();
        return std::nullopt;
    }
    std::optional<Bytes> bytes = ReadAll(fd, failure);
    ::close(fd);
    return bytes;
}

} // namespace orvane::tool
