// Inflation in steps, for the inflaters that have a streaming form (ISA-L, and zlib's inflate on
// every host, zlib1.dll's on Windows among them): the zlib stream is given in pieces and its output
// taken in windows, so that neither needs to be one buffer. The one-call contract of Uncompress
// (platform/zlib_binding.h) holds for the whole: success only for a complete stream with its check
// value verified, producing no more than the capacity; bytes after the stream's end are ignored; a
// preset dictionary fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/zlib_binding.h"

namespace orvane::platform {

/// One zlib stream being inflated by the bound library.
class InflateStream {
public:
    enum class Step {
        More,        ///< wants more input or more room (or made progress and can go on)
        End,         ///< the stream has ended, its check value verified, all output delivered
        DataError,   ///< damaged data, a wrong check value or a preset dictionary
        MemoryError, ///< the inflater ran out of memory
    };

    virtual ~InflateStream() = default;

    /// Inflates from [in, in + inLeft) into [out, out + outLeft), advancing both past what it
    /// consumed and produced. It may consume all input and still owe output: a call with no
    /// input then delivers it.
    virtual Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
                     std::size_t& outLeft) = 0;

    /// The input a run should be handed at least, where the pieces allow: an inflater with a cost
    /// per run gathers small consecutive pieces into a staging buffer of this size; 0 takes each
    /// piece where it is.
    virtual std::size_t StagingBytes() const noexcept { return 0; }
};

/// True when the bound inflater has a streaming form: ISA-L and zlib on POSIX hosts, zlib1.dll
/// where its inflateInit_, inflate and inflateEnd are all bound; false for libdeflate, which
/// inflates whole buffers only.
bool InflaterStreams();

/// A fresh stream of the bound inflater, or null when InflaterStreams is false. Throws
/// std::bad_alloc when its state cannot be allocated.
std::unique_ptr<InflateStream> OpenInflateStream();

/// Hands the stream's input over piece by piece.
class InflateInput {
public:
    virtual ~InflateInput() = default;
    /// The next piece (possibly empty); false when there is none.
    virtual bool Next(const std::uint8_t*& data, std::size_t& size) = 0;
    /// Whether two consecutive pieces of fewer than `size` bytes are still to come, which a
    /// staging buffer would hand over as one; true when the input cannot tell.
    virtual bool HasSmallNeighbours(std::size_t size) const {
        static_cast<void>(size);
        return true;
    }
};

/// Takes the stream's output window by window.
class InflateOutput {
public:
    virtual ~InflateOutput() = default;
    /// Called first with `produced` 0, then each time the window it gave is full, with the bytes
    /// produced so far: sets the next window to fill. A window of no room says that the capacity
    /// is reached.
    virtual void Next(std::size_t produced, std::uint8_t*& window, std::size_t& room) = 0;
};

/// A piece of the stream held elsewhere.
struct InflatePiece {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

/// The pieces of a list, in order.
class PieceListInput final : public InflateInput {
public:
    explicit PieceListInput(std::span<const InflatePiece> pieces) : pieces_(pieces) {}
    bool Next(const std::uint8_t*& data, std::size_t& size) override;
    bool HasSmallNeighbours(std::size_t size) const override;

private:
    std::span<const InflatePiece> pieces_;
    std::size_t next_ = 0;
};

/// The pieces of another input, small consecutive ones copied together into a staging buffer of
/// `capacity` bytes and handed over as one; a piece of at least half that size is handed over
/// where it is. A piece handed over is used up before the next is asked for, so the buffer is
/// reused. Throws std::bad_alloc when the buffer cannot be allocated.
class StagedInput final : public InflateInput {
public:
    StagedInput(InflateInput& pieces, std::size_t capacity);
    bool Next(const std::uint8_t*& data, std::size_t& size) override;

private:
    InflateInput& pieces_;
    std::unique_ptr<std::uint8_t[]> stage_;
    std::size_t capacity_;
    const std::uint8_t* held_ = nullptr; // a piece taken from pieces_ and not yet handed over
    std::size_t heldSize_ = 0;
    bool holding_ = false;
    bool ended_ = false;
};

/// One buffer of `capacity` bytes as a single window.
class BufferOutput final : public InflateOutput {
public:
    BufferOutput(std::uint8_t* buffer, std::size_t capacity)
        : buffer_(buffer), capacity_(capacity) {}
    void Next(std::size_t produced, std::uint8_t*& window, std::size_t& room) override;

private:
    std::uint8_t* buffer_;
    std::size_t capacity_;
};

/// The staging InflatePieces gives `input` for `stream`: the stream's StagingBytes where two of
/// the pieces still to come are small neighbours, else 0 (each piece read where it lies). A
/// stream that takes over another's input stages it the same way, so that it sees the same runs.
std::size_t StagingFor(const InflateStream& stream, const InflateInput& input);

/// Drives `stream` over all of `input` into `output`. Ok, with `produced` set, only for a
/// complete stream that fits the capacity; BufferError when it would produce more; DataError
/// when it is damaged or cut short (all input consumed, no output owed, no end reached);
/// MemoryError when the inflater runs out of memory. Small pieces go through a StagedInput of the
/// stream's StagingBytes where two of them are neighbours and it can be allocated.
InflateStatus InflatePieces(InflateStream& stream, InflateInput& input, InflateOutput& output,
                            std::size_t& produced);

} // namespace orvane::platform
