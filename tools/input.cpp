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

#include "tools/byte_blocks.h"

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
    try {
        // A regular file is read into one block of its size; anything else grows as it comes.
        ByteBlocks blocks(ExpectedRoom(fd));
        for (;;) {
            const std::span<std::uint8_t> room = blocks.Room(kReadBlock);
            const ::ssize_t n = ::read(fd, room.data(), room.size());
            blocks.Keep(static_cast<std::size_t>(std::max<::ssize_t>(n, 0)));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failure = std::error_code(errno, std::generic_category()).message();
                return std::nullopt;
            }
            if (n == 0) {
                return blocks.Join();
            }
        }
    } catch (const std::bad_alloc&) {
        failure = "not enough memory to hold it";
        return std::nullopt;
    }
}

// The signature every PNG file starts with.
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// A load reads no more than this many bytes as one file (positions are 32-bit signed).
constexpr std::int64_t kMostBytes = std::numeric_limits<std::int32_t>::max();

// Standard input read as a PNG stream, record by record, keeping what the load will look at
// and no more: it stops after a wrong signature, at a record whose length field is negative,
// and at a record that would end at 2 GiB or beyond (the rest then only counted, to tell an
// input of 2 GiB or more from one that ends inside the record). What is kept gets from the
// load the verdict the whole input would get.
class PngStreamReader {
public:
    explicit PngStreamReader(int fd) : fd_(fd), blocks_(ExpectedRoom(fd)) {}

    std::optional<Bytes> Read(std::string& failure) {
        try {
            if (!Need(sizeof kSignature, failure)) {
                return Done(failure);
            }
            std::uint8_t signature[sizeof kSignature];
            blocks_.CopyOut(0, signature);
            if (!std::equal(std::begin(kSignature), std::end(kSignature), signature)) {
                return blocks_.Join(); // refused whatever follows
            }
            std::int64_t at = sizeof kSignature;
            for (;;) {
                if (!Need(static_cast<std::size_t>(at) + 8, failure)) {
                    return Done(failure);
                }
                std::uint8_t head[8];
                blocks_.CopyOut(static_cast<std::size_t>(at), head);
                const std::uint32_t length = std::uint32_t{head[0]} << 24 |
                                             std::uint32_t{head[1]} << 16 |
                                             std::uint32_t{head[2]} << 8 | head[3];
                const bool end = std::equal(head + 4, head + 8, "IEND");
                const std::int64_t next = at + 12 + std::int64_t{length};
                if (length > static_cast<std::uint32_t>(kMostBytes) || next > kMostBytes) {
                    // The record's CRC field's place as well, where check looks for it.
                    if (!Need(static_cast<std::size_t>(at) + 12, failure)) {
                        return Done(failure);
                    }
                    if (length > static_cast<std::uint32_t>(kMostBytes)) {
                        return blocks_.Join(); // a negative length: refused at this head
                    }
                    return Oversized(failure);
                }
                if (!Need(static_cast<std::size_t>(next), failure)) {
                    return Done(failure);
                }
                at = next;
                if (end) {
                    // What follows IEND is kept too: the load refuses it, check counts it.
                    if (!Need(static_cast<std::size_t>(kMostBytes) + 1, failure)) {
                        return Done(failure);
                    }
                    return Oversized(failure);
                }
            }
        } catch (const std::bad_alloc&) {
            failure = "not enough memory to hold it";
            return std::nullopt;
        }
    }

private:
    // Reads on until `size` bytes are held; false at the end of the input (or a failure).
    bool Need(std::size_t size, std::string& failure) {
        while (!atEnd_ && blocks_.size() < size) {
            const std::span<std::uint8_t> room =
                blocks_.Room(std::min(size - blocks_.size(), kReadBlock));
            const ::ssize_t n = ::read(fd_, room.data(), room.size());
            blocks_.Keep(static_cast<std::size_t>(std::max<::ssize_t>(n, 0)));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                failure = std::error_code(errno, std::generic_category()).message();
                return false;
            }
            atEnd_ = n == 0;
        }
        return blocks_.size() >= size;
    }

    std::optional<Bytes> Done(const std::string& failure) {
        if (!failure.empty()) {
            return std::nullopt;
        }
        return blocks_.Join();
    }

    // A record that would end at 2 GiB or beyond: the rest is counted without being kept. An
    // input that ends before the record does is refused at it, as a file of those bytes is.
    std::optional<Bytes> Oversized(std::string& failure) {
        std::int64_t total = static_cast<std::int64_t>(blocks_.size());
        std::uint8_t block[kReadBlock];
        while (!atEnd_ && total <= kMostBytes) {
            const ::ssize_t n = ::read(fd_, block, sizeof block);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                failure = std::error_code(errno, std::generic_category()).message();
                return std::nullopt;
            }
            atEnd_ = n == 0;
            total += n;
        }
        if (total > kMostBytes) {
            failure = "2 GiB or more cannot be read as one PNG file";
            return std::nullopt;
        }
        return blocks_.Join();
    }

    int fd_;
    ByteBlocks blocks_;
    bool atEnd_ = false;
};

} // namespace

std::string DisplayName(const std::string& name) {
    return IsStandardInput(name) ? std::string("standard input") : name;
}

std::string DisplayOutputName(const std::string& name) {
    return name == "-" ? std::string("standard output") : name;
}

std::optional<Bytes> ReadStandardInput(std::string& failure) {
    return PngStreamReader(STDIN_FILENO).Read(failure);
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
