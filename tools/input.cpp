#include "tools/input.h"

#include <cerrno>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::tool {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

std::optional<Bytes> ReadAll(int fd, std::string& failure) {
    Bytes bytes;
    try {
        for (;;) {
            const std::size_t have = bytes.size();
            bytes.resize(have + kReadBlock);
            const ::ssize_t n = ::read(fd, bytes.data() + have, kReadBlock);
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
