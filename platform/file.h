// Read-only byte sources under the load: a file on disk and a block of memory. Reads are
// sequential; every byte requested beyond the end reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/records.h"

namespace orvane::platform {

/// The length of the named file, asked of the file system without opening the file;
/// nothing when the request fails (no such file, a malformed name).
std::optional<std::int64_t> FileLength(const std::string& name);

class ByteSource {
public:
    virtual ~ByteSource() = default;

    /// Fills dst[0, n) from the read position and moves the position on by n. Bytes beyond the
    /// end read as 0. Throws LoadError (ReadFault) when the platform fails to read.
    virtual void Read(std::uint8_t* dst, std::size_t n) = 0;

    /// Replaces `out` by the next n bytes, as Read does (bytes beyond the end read as 0). A
    /// source that holds the bytes already copies them in without filling `out` with zeros
    /// first. Throws std::bad_alloc when `out` cannot hold n bytes.
    virtual void ReadInto(Bytes& out, std::size_t n) {
        out.resize(n);
        Read(out.data(), n);
    }

    /// The length of the source in bytes.
    virtual std::int64_t Length() const = 0;

    /// The read position, in bytes from the start; it may stand beyond the end after a read
    /// that reached past it.
    virtual std::int64_t Position() const = 0;

    /// Bytes between the read position and the end, 0 when the position is at or past it.
    std::int64_t Remaining() const {
        const std::int64_t left = Length() - Position();
        return left > 0 ? left : 0;
    }
};

/// Why a file could not be opened.
enum class OpenFailure {
    None,
    CannotOpen, ///< the platform refused to open it for reading
    NotRegular, ///< it names a directory, a device, a pipe or another non-regular file
};

/// A file opened for reading only, as raw bytes; closed when the object goes.
class ReadOnlyFile final : public ByteSource {
public:
    /// Opens the named file; on failure returns nullptr and says why in `failure`. Never blocks
    /// on a FIFO or a device.
    static std::unique_ptr<ReadOnlyFile> Open(const std::string& name, OpenFailure& failure);

    ~ReadOnlyFile() override;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    void Read(std::uint8_t* dst, std::size_t n) override;
    // Defined here, for every platform's file: a request the buffer holds is copied from it.
    void ReadInto(Bytes& out, std::size_t n) override {
        if (n <= bufferEnd_ - bufferBegin_) {
            const std::uint8_t* from = buffer_.get() + bufferBegin_;
            out.assign(from, from + n);
            bufferBegin_ += n;
            position_ += static_cast<std::int64_t>(n);
            return;
        }
        ByteSource::ReadInto(out, n);
    }
    std::int64_t Length() const override { return length_; }
    std::int64_t Position() const override { return position_; }
    const std::string& Name() const noexcept { return name_; }

private:
    struct Handle;
    ReadOnlyFile(std::unique_ptr<Handle> handle, std::string name, std::int64_t length);
    // Reads up to n bytes from the platform file; returns how many, 0 at the end.
    std::size_t ReadSome(std::uint8_t* dst, std::size_t n);

    std::unique_ptr<Handle> handle_;
    std::string name_;
    std::int64_t length_;
    std::int64_t position_ = 0;
    // Small reads (length, type and CRC fields) are served from a buffer; chunk data of at least
    // the buffer's size is read straight into its destination.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferBegin_ = 0;
    std::size_t bufferEnd_ = 0;
    bool atEnd_ = false;
};

/// A byte block in memory: its own copy, or a view of bytes the caller keeps alive and
/// unchanged for as long as the source reads them.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(Bytes data) : owned_(std::move(data)), bytes_(owned_) {}

    /// A source over `bytes`, which are not copied.
    static std::unique_ptr<MemorySource> View(std::span<const std::uint8_t> bytes) {
        return std::unique_ptr<MemorySource>(new MemorySource(bytes));
    }

    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;
    MemorySource(MemorySource&&) = delete;
    MemorySource& operator=(MemorySource&&) = delete;

    void Read(std::uint8_t* dst, std::size_t n) override;
    void ReadInto(Bytes& out, std::size_t n) override;
    std::int64_t Length() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t Position() const override { return position_; }

private:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Bytes owned_; ///< empty for a view
    std::span<const std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

} // namespace orvane::platform
